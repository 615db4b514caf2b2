# The rules between the source layers (core < settings, tasks < ui < screens
# < app).
#
# Includes: the real tree must pass (no upward include, no files that
# include each other in a loop), and fixture trees with one upward include
# and with one loop must fail, so that a check that finds nothing cannot
# pass unnoticed.
set(LAYER_CHECK ${CMAKE_CURRENT_LIST_DIR}/check_layers.py)
add_test(NAME layers.source_tree COMMAND python3 ${LAYER_CHECK} ${PROJECT_SOURCE_DIR}/src)
add_test(NAME layers.upward_include_fails
  COMMAND python3 ${LAYER_CHECK} ${PROJECT_SOURCE_DIR}/tests/fixtures/layers/upward/src)
set_tests_properties(layers.upward_include_fails PROPERTIES
  PASS_REGULAR_EXPRESSION "reads_ui.cpp:3: settings includes ui")
# The screens sit between ui and app: ui may not reach up into a screen,
# nor a screen up into the app.
add_test(NAME layers.ui_includes_screens_fails
  COMMAND python3 ${LAYER_CHECK} ${PROJECT_SOURCE_DIR}/tests/fixtures/layers/ui_reads_screens/src)
set_tests_properties(layers.ui_includes_screens_fails PROPERTIES
  PASS_REGULAR_EXPRESSION "reads_screens.cpp:3: ui includes screens")
add_test(NAME layers.screens_includes_app_fails
  COMMAND python3 ${LAYER_CHECK} ${PROJECT_SOURCE_DIR}/tests/fixtures/layers/screens_read_app/src)
set_tests_properties(layers.screens_includes_app_fails PROPERTIES
  PASS_REGULAR_EXPRESSION "reads_app.cpp:3: screens includes app")
# Two layers with a file of the same name: named, with both layers.
add_test(NAME layers.same_name_in_two_layers_fails
  COMMAND python3 ${LAYER_CHECK} ${PROJECT_SOURCE_DIR}/tests/fixtures/layers/twins/src)
set_tests_properties(layers.same_name_in_two_layers_fails PROPERTIES
  PASS_REGULAR_EXPRESSION "same name in two layers: log_view \\(core, ui\\)")
# And a fixture of two files that include each other must fail by name.
add_test(NAME layers.include_cycle_fails
  COMMAND python3 ${LAYER_CHECK} ${PROJECT_SOURCE_DIR}/tests/fixtures/layers/cycle/src)
set_tests_properties(layers.include_cycle_fails PROPERTIES
  PASS_REGULAR_EXPRESSION "include cycle: ui/footer <-> ui/frame")

# Calls, as the linker sees them: every layer's objects linked whole with
# only the layers under it. These programs are part of the build, so a call
# up a layer (declared by hand or not) already fails the build; the tests
# run what was linked.
get_property(LAUNCHER_LAYER_NAMES GLOBAL PROPERTY LAUNCHER_LAYERS)
foreach(layer IN LISTS LAUNCHER_LAYER_NAMES)
  launcher_layer_link(layer_link_${layer} ${layer})
  add_test(NAME layers.link_${layer} COMMAND layer_link_${layer})
endforeach()

# The same link for the tasks layer with one more object: a task that calls
# a start-up function through its own declaration. Built only by the test,
# which passes when the linker names the missing function.
add_library(layer_fixture_tasks_calls_app STATIC EXCLUDE_FROM_ALL
  ${PROJECT_SOURCE_DIR}/tests/fixtures/layers/link/tasks_calls_app.cpp)
target_link_libraries(layer_fixture_tasks_calls_app PRIVATE launcher_options)
launcher_layer_link(layer_link_tasks_calls_app tasks EXTRA layer_fixture_tasks_calls_app)
set_target_properties(layer_link_tasks_calls_app PROPERTIES EXCLUDE_FROM_ALL ON)
add_test(NAME layers.upward_call_fails_to_link
  COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target layer_link_tasks_calls_app)
set_tests_properties(layers.upward_call_fails_to_link PROPERTIES
  PASS_REGULAR_EXPRESSION "undefined[^\n]*gameRootFromArgs"
  RUN_SERIAL ON)
