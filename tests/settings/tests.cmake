# A short libFuzzer run over the settings scanner and readers, built with
# clang apart from the main build (the sanitizer runtime is clang's). The
# fixture files seed it; what the run finds is kept in the build tree.
find_program(SETTINGS_FUZZ_CLANGXX NAMES clang++ clang++-21 clang++-20 clang++-19)
if(SETTINGS_FUZZ_CLANGXX)
  set(settings_fuzz_dir ${CMAKE_BINARY_DIR}/fuzz)
  set(settings_fuzz_bin ${settings_fuzz_dir}/settings_fuzz)
  add_custom_command(
    OUTPUT ${settings_fuzz_bin}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${settings_fuzz_dir}/corpus
    COMMAND ${SETTINGS_FUZZ_CLANGXX} -std=c++20 -g -O1 -Wall -Wextra
            -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
            -I${CMAKE_SOURCE_DIR}/src
            ${CMAKE_SOURCE_DIR}/fuzz/settings_fuzz.cpp
            ${CMAKE_SOURCE_DIR}/src/settings/settings_file.cpp
            -o ${settings_fuzz_bin}
    DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/settings_fuzz.cpp
            ${CMAKE_SOURCE_DIR}/src/settings/settings_file.cpp
            ${CMAKE_SOURCE_DIR}/src/settings/settings_file.h
    COMMENT "Building the settings fuzz target with clang"
    VERBATIM)
  add_custom_target(settings_fuzz ALL DEPENDS ${settings_fuzz_bin})

  # New inputs go to the first corpus directory, so the seeds in the source
  # tree are only read.
  add_test(NAME settings_fuzz_short
    COMMAND ${settings_fuzz_bin} -max_total_time=30 -timeout=10 -rss_limit_mb=2048
            -print_final_stats=1 -artifact_prefix=${settings_fuzz_dir}/
            ${settings_fuzz_dir}/corpus
            ${CMAKE_SOURCE_DIR}/tests/fixtures/settings
            ${CMAKE_SOURCE_DIR}/fuzz/corpus
    WORKING_DIRECTORY ${settings_fuzz_dir})
  set_tests_properties(settings_fuzz_short PROPERTIES TIMEOUT 120)
else()
  message(STATUS "clang++ not found: the settings fuzz run is not registered")
endif()
