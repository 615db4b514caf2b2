# SDL 3: built from the release source committed in third_party/ (the
# default), or the system's SDL 3.4 or later with -DLAUNCHER_SYSTEM_SDL=ON.
#
# The vendored archive is checked against third_party/SHA256SUMS before
# anything is unpacked, and unpacked into the build directory, never into
# the source tree. SDL is built with its defaults for a game: every optional
# library (X11, Wayland, libdecor, KMSDRM, PipeWire, PulseAudio, ALSA, udev,
# D-Bus, IBus) is loaded at run time, so libSDL3 links only the C library
# and a host that lacks one of them loses just that backend.
option(LAUNCHER_SYSTEM_SDL "Use the system's SDL 3.4 or later instead of the vendored source" OFF)
option(LAUNCHER_REQUIRE_SDL_BACKENDS
       "Fail the configure when the vendored SDL would lack the X11 or Wayland video or every sound backend" ON)

# LAUNCHER_SDL_CONFIG_DIR: where SDL3Config.cmake of the SDL in use lies, so
# that scratch builds of the tests can reuse this build's SDL.
if(LAUNCHER_SYSTEM_SDL)
  find_package(SDL3 3.4 CONFIG REQUIRED)
  set(LAUNCHER_SDL_CONFIG_DIR ${SDL3_DIR})
  return()
endif()

set(LAUNCHER_SDL_VERSION 3.4.14)
set(LAUNCHER_SDL_ARCHIVE_NAME SDL3-${LAUNCHER_SDL_VERSION}-src.tar.xz)
set(LAUNCHER_SDL_ARCHIVE ${PROJECT_SOURCE_DIR}/third_party/${LAUNCHER_SDL_ARCHIVE_NAME})
set(LAUNCHER_SDL_SUMS ${PROJECT_SOURCE_DIR}/third_party/SHA256SUMS)
set(LAUNCHER_SDL_UNPACKED ${CMAKE_BINARY_DIR}/_deps/sdl-src)

# The expected sum: the line of SHA256SUMS that names the archive.
file(STRINGS ${LAUNCHER_SDL_SUMS} sdl_sum_line REGEX "  ${LAUNCHER_SDL_ARCHIVE_NAME}$")
string(REGEX MATCH "^[0-9a-f]+" sdl_expected "${sdl_sum_line}")
if(NOT sdl_expected)
  message(FATAL_ERROR "launcher: ${LAUNCHER_SDL_SUMS} has no SHA-256 for ${LAUNCHER_SDL_ARCHIVE_NAME}")
endif()
if(NOT EXISTS ${LAUNCHER_SDL_ARCHIVE})
  message(FATAL_ERROR "launcher: ${LAUNCHER_SDL_ARCHIVE} is missing")
endif()

# Unpacked once per archive sum and patch: the stamp holds the sums of the
# archive that was unpacked and of the patch applied to it, so a changed
# archive or patch is checked and unpacked again and an unchanged one costs
# nothing on the next configure.
set(LAUNCHER_SDL_BLEND_PATCH ${PROJECT_SOURCE_DIR}/cmake/sdl-blend-fill-simd.patch)
file(SHA256 ${LAUNCHER_SDL_BLEND_PATCH} sdl_blend_patch_sum)
set(sdl_stamp ${LAUNCHER_SDL_UNPACKED}/.launcher-sha256)
set(sdl_unpacked_sum "")
if(EXISTS ${sdl_stamp})
  file(READ ${sdl_stamp} sdl_unpacked_sum)
endif()
file(SHA256 ${LAUNCHER_SDL_ARCHIVE} sdl_actual)
if(NOT sdl_actual STREQUAL sdl_expected)
  message(FATAL_ERROR
    "launcher: ${LAUNCHER_SDL_ARCHIVE} is damaged or not the expected release: "
    "its SHA-256 is ${sdl_actual}, ${LAUNCHER_SDL_SUMS} says ${sdl_expected}; nothing unpacked")
endif()
if(NOT sdl_unpacked_sum STREQUAL "${sdl_actual} ${sdl_blend_patch_sum}")
  file(REMOVE_RECURSE ${LAUNCHER_SDL_UNPACKED})
  set(sdl_partial ${CMAKE_BINARY_DIR}/_deps/sdl-src.partial)
  file(REMOVE_RECURSE ${sdl_partial})
  file(ARCHIVE_EXTRACT INPUT ${LAUNCHER_SDL_ARCHIVE} DESTINATION ${sdl_partial})
  file(RENAME ${sdl_partial}/SDL3-${LAUNCHER_SDL_VERSION} ${LAUNCHER_SDL_UNPACKED})
  file(REMOVE_RECURSE ${sdl_partial})
  set(sdl_fresh ON)
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${LAUNCHER_SDL_ARCHIVE} ${LAUNCHER_SDL_SUMS} ${LAUNCHER_SDL_BLEND_PATCH})

# SDL 3.4.14's debug text compares the code point, not its glyph index,
# with the number of glyphs, so U+00BE to U+00FF (every accented letter
# from "A grave" on) draw as the unknown-character mark although the font
# has them. The translations need them: the comparison is mended in the
# unpacked source, in place, so only that file builds again.
set(sdl_debug_text ${LAUNCHER_SDL_UNPACKED}/src/render/SDL_render.c)
file(READ ${sdl_debug_text} sdl_render_source)
set(sdl_glyph_check_wrong "} else if (ci >= SDL_DEBUG_FONT_NUM_GLYPHS) {")
set(sdl_glyph_check_right "} else if (ci > 0xFF) {  // launcher: the last Latin-1 glyph is U+00FF")
string(FIND "${sdl_render_source}" "${sdl_glyph_check_wrong}" sdl_wrong_at)
string(FIND "${sdl_render_source}" "${sdl_glyph_check_right}" sdl_right_at)
if(sdl_wrong_at GREATER_EQUAL 0)
  string(REPLACE "${sdl_glyph_check_wrong}" "${sdl_glyph_check_right}"
         sdl_render_source "${sdl_render_source}")
  file(WRITE ${sdl_debug_text} "${sdl_render_source}")
elseif(sdl_right_at LESS 0)
  message(FATAL_ERROR "launcher: ${sdl_debug_text} no longer has the debug text's glyph check "
                      "this build mends; look at how it draws U+00BE to U+00FF")
endif()

# Most of a painted frame on the software renderer is blended rectangle
# fills, which SDL 3.4.14 blends one pixel at a time. The patch fills
# XRGB8888 and ARGB8888 surfaces eight pixels at a time with AVX2 where the
# processor has it, else four with SSE2, on x86-64, to the same bit as SDL's
# own blend (tests/ui/blend_fill_test.cpp). It is
# applied once to a fresh unpack, and only when every hunk fits exactly:
# a release it no longer fits stops the configure.
if(sdl_fresh)
  find_program(LAUNCHER_PATCH_COMMAND patch)
  if(NOT LAUNCHER_PATCH_COMMAND)
    message(FATAL_ERROR "launcher: the vendored SDL needs the patch command (Debian package patch)")
  endif()
  set(sdl_patch_args -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch
                     -i ${LAUNCHER_SDL_BLEND_PATCH})
  execute_process(COMMAND ${LAUNCHER_PATCH_COMMAND} ${sdl_patch_args} --dry-run
                  WORKING_DIRECTORY ${LAUNCHER_SDL_UNPACKED}
                  RESULT_VARIABLE sdl_patch_status OUTPUT_VARIABLE sdl_patch_output
                  ERROR_VARIABLE sdl_patch_output)
  if(sdl_patch_status EQUAL 0)
    execute_process(COMMAND ${LAUNCHER_PATCH_COMMAND} ${sdl_patch_args}
                    WORKING_DIRECTORY ${LAUNCHER_SDL_UNPACKED}
                    RESULT_VARIABLE sdl_patch_status OUTPUT_VARIABLE sdl_patch_output
                    ERROR_VARIABLE sdl_patch_output)
  endif()
  if(NOT sdl_patch_status EQUAL 0)
    # No stamp: the next configure unpacks again rather than build a half
    # patched SDL.
    message(FATAL_ERROR "launcher: ${LAUNCHER_SDL_BLEND_PATCH} does not apply to "
                        "${LAUNCHER_SDL_ARCHIVE_NAME}:\n${sdl_patch_output}")
  endif()
  file(WRITE ${sdl_stamp} "${sdl_actual} ${sdl_blend_patch_sum}")
endif()

# A shared library, as a game ships it; no tests, examples, test library or
# install rules of SDL's own.
set(SDL_SHARED ON CACHE BOOL "" FORCE)
set(SDL_STATIC OFF CACHE BOOL "" FORCE)
set(SDL_TEST_LIBRARY OFF CACHE BOOL "" FORCE)
set(SDL_TESTS OFF CACHE BOOL "" FORCE)
set(SDL_EXAMPLES OFF CACHE BOOL "" FORCE)
set(SDL_INSTALL OFF CACHE BOOL "" FORCE)
set(SDL_UNINSTALL OFF CACHE BOOL "" FORCE)
set(SDL_DEPS_SHARED ON CACHE BOOL "" FORCE)
add_subdirectory(${LAUNCHER_SDL_UNPACKED} ${CMAKE_BINARY_DIR}/_deps/sdl-build EXCLUDE_FROM_ALL SYSTEM)
set(LAUNCHER_SDL_CONFIG_DIR ${CMAKE_BINARY_DIR}/_deps/sdl-build)

# SDL silently leaves out a backend whose headers the build machine lacks.
# A launcher built that way shows no window where a player expects one, so
# the configure says which headers are missing instead.
if(LAUNCHER_REQUIRE_SDL_BACKENDS)
  # SDL's configure step writes its build configuration here before it
  # makes the per-configuration header.
  file(READ ${CMAKE_BINARY_DIR}/_deps/sdl-build/CMakeFiles/SDL_build_config.h.intermediate sdl_config)
  # Each row: a macro that must be defined, and the Debian packages that
  # provide its headers.
  set(sdl_required_backends
    "SDL_VIDEO_DRIVER_X11_DYNAMIC|libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxfixes-dev libxi-dev libxss-dev libxtst-dev"
    "SDL_VIDEO_DRIVER_WAYLAND_DYNAMIC|libwayland-dev libwayland-bin wayland-protocols libxkbcommon-dev libegl-dev"
    "SDL_VIDEO_DRIVER_KMSDRM_DYNAMIC|libdrm-dev libgbm-dev"
    "SDL_VIDEO_OPENGL_EGL|libegl-dev libgl-dev libgles-dev"
    "SDL_AUDIO_DRIVER_PIPEWIRE_DYNAMIC|libpipewire-0.3-dev"
    "SDL_AUDIO_DRIVER_PULSEAUDIO_DYNAMIC|libpulse-dev"
    "SDL_AUDIO_DRIVER_ALSA_DYNAMIC|libasound2-dev")
  set(sdl_missing "")
  foreach(row ${sdl_required_backends})
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 macro)
    list(GET row 1 packages)
    if(NOT sdl_config MATCHES "#define ${macro} ")
      string(APPEND sdl_missing "\n  ${macro} (headers: ${packages})")
    endif()
  endforeach()
  if(sdl_missing)
    message(FATAL_ERROR
      "launcher: the vendored SDL would be built without:${sdl_missing}\n"
      "Install those headers (scripts/host-deps.sh does on Debian), or configure with "
      "-DLAUNCHER_REQUIRE_SDL_BACKENDS=OFF to build without them.")
  endif()
endif()
