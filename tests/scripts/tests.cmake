# scripts/host-deps.sh on a fake host: what it installs with the host's apt,
# how it waits for and reports apt's failures, and what a host without dpkg
# is told.
add_test(NAME scripts.host_deps
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/host_deps_test.py -v)
set_tests_properties(scripts.host_deps PROPERTIES
  ENVIRONMENT "LAUNCHER_SOURCE_DIR=${PROJECT_SOURCE_DIR};PYTHONDONTWRITEBYTECODE=1"
  TIMEOUT 120)
# The Makefile's build settings, as `make -n` shows the commands they reach.
add_test(NAME scripts.make_settings
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/make_settings_test.py -v)
set_tests_properties(scripts.make_settings PROPERTIES
  ENVIRONMENT "LAUNCHER_SOURCE_DIR=${PROJECT_SOURCE_DIR};PYTHONDONTWRITEBYTECODE=1"
  TIMEOUT 120)
