# End-to-end tests: the real binary in Xvfb, one CTest test per test method
# of each *_test.py here (found by reading its class and method names).

# The launcher in the pseudo-language, for the tests only.
add_executable(launcher_pseudo ${CMAKE_CURRENT_LIST_DIR}/pseudo_main.cpp)
target_link_libraries(launcher_pseudo PRIVATE launcher_app)
target_include_directories(launcher_pseudo PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../support)
file(GLOB E2E_SCRIPTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.py)
foreach(script ${E2E_SCRIPTS})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
  get_filename_component(module ${script} NAME_WE)
  file(STRINGS ${script} E2E_LINES REGEX "^class |^    def test_")
  set(E2E_CLASS "")
  foreach(line ${E2E_LINES})
    if(line MATCHES "^class ([A-Za-z0-9_]+)")
      set(E2E_CLASS ${CMAKE_MATCH_1})
    elseif(line MATCHES "def (test_[A-Za-z0-9_]+)")
      set(name ${E2E_CLASS}.${CMAKE_MATCH_1})
      add_test(NAME e2e.${name}
        COMMAND python3 -m unittest -v ${module}.${name}
        WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
      set_tests_properties(e2e.${name} PROPERTIES
        TIMEOUT 120
        ENVIRONMENT "LAUNCHER_BINARY=$<TARGET_FILE:launcher>;LAUNCHER_PSEUDO_BINARY=$<TARGET_FILE:launcher_pseudo>;LAUNCHER_MAKE_DISC_IMAGE=$<TARGET_FILE:make_disc_image>;LAUNCHER_MAKE_DISC_MANIFEST=$<TARGET_FILE:make_disc_manifest>;LAUNCHER_INVITE_URL=${LAUNCHER_INVITE_URL};LAUNCHER_APP_ID=${LAUNCHER_APP_ID};LAUNCHER_DESKTOP_DIR=${PROJECT_BINARY_DIR}/desktop;LAUNCHER_SOURCE_DIR=${PROJECT_SOURCE_DIR};PYTHONDONTWRITEBYTECODE=1")
    endif()
  endforeach()
endforeach()
