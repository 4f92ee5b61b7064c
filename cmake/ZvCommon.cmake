option(ZV_BUILD_TESTS "Build the tests" ON)
option(ZV_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
# For Windows the benchmarks need nothing beyond the build; natively they
# need Google Benchmark.
if(WIN32)
  option(ZV_BUILD_BENCHMARKS "Build the benchmarks" ON)
else()
  option(ZV_BUILD_BENCHMARKS "Build the benchmarks (needs Google Benchmark)" OFF)
endif()

option(ZV_BUILD_FUZZERS "Build the format readers' libFuzzer targets (clang)" OFF)

if(ZV_BUILD_FUZZERS)
  # Everything instrumented for libFuzzer's coverage; only the targets link its driver.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(ZV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(WIN32)
  # The Wine prefix and test HOME that the Windows programs of this build
  # tree run with (scripts/wine-run.sh).
  set(ZV_WINE_ROOT ${CMAKE_BINARY_DIR}/wine)
  # No mingw runtime DLL has to be found next to our binaries under Wine.
  add_link_options(-static)
endif()

# For the programs of a directory that only the build runs (tests, doubles,
# probes, benchmarks): linked statically, each would carry the debug
# information of all it links, hundreds of megabytes in all. They keep their
# symbols only, which still name the functions of a backtrace.
macro(zv_programs_without_debug_info)
  add_compile_options(-g0)
  add_link_options(-Wl,--strip-debug)
endmacro()

function(zv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
endfunction()

# Concatenates module-definition fragments (EXPORTS bodies) into one .def.
function(zv_assemble_def out)
  set(text "LIBRARY ${ZV_DLL_NAME}.dll\nEXPORTS\n")
  foreach(f ${ARGN})
    if(EXISTS ${f})
      file(READ ${f} part)
      string(APPEND text "${part}\n")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${f})
    endif()
  endforeach()
  # Written as it stands (decorated names hold @...@, which a configure
  # step would substitute) and only when changed, so the DLL relinks only
  # when an export list changed.
  set(old "")
  if(EXISTS ${out})
    file(READ ${out} old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE ${out} "${text}")
  endif()
endfunction()

# The DSP code that runs on every audio block (the FFT layer, the FIR
# filter, the biquad runner, the channel folds) is built with the
# optimisation it needs whatever the build type, so that the shipped DLL
# (RelWithDebInfo) runs it as fast as a release build would. Its sources
# are listed in the global property ZV_PER_BLOCK_DSP_SOURCES, from which the
# benchmarks build them as the DLL does.
set(ZV_PER_BLOCK_DSP_OPTIONS -O3)

# Gives `sources` of `target` the per-block options, in the directory where
# the target was made.
function(zv_per_block_dsp_options target)
  set_property(SOURCE ${ARGN} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS ${ZV_PER_BLOCK_DSP_OPTIONS})
endfunction()

# Adds per-block DSP sources (relative to the calling directory) to `target`
# and records them.
function(zv_per_block_dsp_sources target)
  set(paths "")
  foreach(source ${ARGN})
    get_filename_component(path ${source} ABSOLUTE)
    list(APPEND paths ${path})
  endforeach()
  target_sources(${target} PRIVATE ${paths})
  zv_per_block_dsp_options(${target} ${paths})
  set_property(GLOBAL APPEND PROPERTY ZV_PER_BLOCK_DSP_SOURCES ${paths})
endfunction()
