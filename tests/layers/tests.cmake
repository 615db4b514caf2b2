# The include rule between the source layers (core < settings, tasks < ui <
# app): the real tree must pass, and a fixture tree with one upward include
# must fail, so that a check that finds nothing cannot pass unnoticed.
set(LAYER_CHECK ${CMAKE_CURRENT_LIST_DIR}/check_layers.py)
add_test(NAME layers.source_tree COMMAND python3 ${LAYER_CHECK} ${CMAKE_SOURCE_DIR}/src)
add_test(NAME layers.upward_include_fails
  COMMAND python3 ${LAYER_CHECK} ${CMAKE_SOURCE_DIR}/tests/fixtures/layers/upward/src)
set_tests_properties(layers.upward_include_fails PROPERTIES
  PASS_REGULAR_EXPRESSION "reads_ui.cpp:3: settings includes ui")
