# The source layers, each its own static library. A layer links, PUBLIC,
# only layers declared before it, so every link runs downward and a call up
# a layer is an undefined symbol when the layer is linked on its own (see
# tests/layers).
#
#   launcher_layer(NAME SOURCES file... [BELOW layer...])
#
# makes the library launcher_NAME from the listed sources (no glob: a new
# file is placed in its layer on purpose) and records in its LAUNCHER_BELOW
# property every layer under it, directly or not.
function(launcher_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;BELOW")
  get_property(declared GLOBAL PROPERTY LAUNCHER_LAYERS)
  set(links)
  set(under)
  foreach(below IN LISTS arg_BELOW)
    if(NOT below IN_LIST declared)
      message(FATAL_ERROR "layer ${name}: '${below}' is not a layer declared below it")
    endif()
    list(APPEND links launcher_${below})
    get_target_property(deeper launcher_${below} LAUNCHER_BELOW)
    if(NOT deeper)
      set(deeper)
    endif()
    list(APPEND under ${below} ${deeper})
  endforeach()
  list(REMOVE_DUPLICATES under)
  add_library(launcher_${name} STATIC ${arg_SOURCES})
  target_link_libraries(launcher_${name} PUBLIC ${links})
  set_target_properties(launcher_${name} PROPERTIES LAUNCHER_BELOW "${under}")
  set_property(GLOBAL APPEND PROPERTY LAUNCHER_LAYERS ${name})
endfunction()

# launcher_layer_link(TARGET layer [EXTRA archive-target...])
#
# A program made of every object of launcher_LAYER (and of the EXTRA
# archives, taken as part of it), linked with only the layers under it and
# SDL. The archives are given as files, not as targets, so nothing a target
# declares can bring a higher layer in: any symbol the layer uses from above
# is left undefined and the link fails.
function(launcher_layer_link target layer)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "EXTRA")
  get_target_property(under launcher_${layer} LAUNCHER_BELOW)
  set(whole $<TARGET_FILE:launcher_${layer}>)
  foreach(extra IN LISTS arg_EXTRA)
    list(APPEND whole $<TARGET_FILE:${extra}>)
  endforeach()
  set(lower)
  foreach(below IN LISTS under)
    list(APPEND lower $<TARGET_FILE:launcher_${below}>)
  endforeach()
  add_executable(${target} ${PROJECT_SOURCE_DIR}/tests/layers/link_main.cpp)
  add_dependencies(${target} launcher_${layer} ${arg_EXTRA})
  foreach(below IN LISTS under)
    add_dependencies(${target} launcher_${below})
  endforeach()
  target_link_libraries(${target} PRIVATE
    -Wl,--no-undefined
    -Wl,--whole-archive ${whole} -Wl,--no-whole-archive
    -Wl,--start-group ${lower} -Wl,--end-group
    SDL3::SDL3)
endfunction()
