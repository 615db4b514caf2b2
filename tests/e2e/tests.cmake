# End-to-end tests: the real binary in Xvfb, one CTest test per test method
# of e2e_test.py (found by reading its class and method names).
set(E2E_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/e2e_test.py)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${E2E_SCRIPT})
file(STRINGS ${E2E_SCRIPT} E2E_LINES REGEX "^class |^    def test_")
set(E2E_CLASS "")
foreach(line ${E2E_LINES})
  if(line MATCHES "^class ([A-Za-z0-9_]+)")
    set(E2E_CLASS ${CMAKE_MATCH_1})
  elseif(line MATCHES "def (test_[A-Za-z0-9_]+)")
    set(name ${E2E_CLASS}.${CMAKE_MATCH_1})
    add_test(NAME e2e.${name}
      COMMAND python3 -m unittest -v e2e_test.${name}
      WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
    set_tests_properties(e2e.${name} PROPERTIES
      TIMEOUT 120
      ENVIRONMENT "LAUNCHER_BINARY=$<TARGET_FILE:launcher>;LAUNCHER_MAKE_DISC_IMAGE=$<TARGET_FILE:make_disc_image>;LAUNCHER_INVITE_URL=${LAUNCHER_INVITE_URL};LAUNCHER_SOURCE_DIR=${PROJECT_SOURCE_DIR};PYTHONDONTWRITEBYTECODE=1")
  endif()
endforeach()
