# The real binary's command line with no display: --help, --version and a
# game root that is not a folder are answered before SDL starts.
add_test(NAME command_line.start
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/command_line_test.py $<TARGET_FILE:launcher>
          ${PROJECT_VERSION})
set_tests_properties(command_line.start PROPERTIES
  ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1"
  TIMEOUT 120)
