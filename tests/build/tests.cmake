# Checks of the build itself: the environment CTest hands the test
# programs, the fuzz target's configure-time probe, the application id and
# the catalogue step.
set(BUILD_CHECKS_DIR ${CMAKE_CURRENT_LIST_DIR})

add_test(NAME build.ctest_environment
  COMMAND python3 ${BUILD_CHECKS_DIR}/ctest_environment_check.py ${CMAKE_BINARY_DIR})

# Configures scratch builds of this source tree, and builds one of them, on
# this build's SDL (so that none of them builds SDL again).
add_test(NAME build.fuzz_probe
  COMMAND python3 ${BUILD_CHECKS_DIR}/fuzz_probe_test.py ${PROJECT_SOURCE_DIR}
          ${LAUNCHER_SDL_CONFIG_DIR})
# A scratch build with a port's own application id, on this build's SDL.
add_test(NAME build.app_id
  COMMAND python3 ${BUILD_CHECKS_DIR}/app_id_test.py ${PROJECT_SOURCE_DIR}
          ${LAUNCHER_SDL_CONFIG_DIR})
# The catalogue step, fed faulty catalogues, and the shipped ones.
add_test(NAME build.po_tables
  COMMAND python3 ${BUILD_CHECKS_DIR}/po_tables_test.py $<TARGET_FILE:po_tables>
          ${PROJECT_SOURCE_DIR})
set_tests_properties(build.ctest_environment build.fuzz_probe build.app_id build.po_tables PROPERTIES
  ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1"
  TIMEOUT 600)
