option(ZV_BUILD_TESTS "Build the tests" ON)
option(ZV_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(ZV_BUILD_BENCHMARKS "Build the benchmarks (needs Google Benchmark)" OFF)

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
  # No mingw runtime DLL has to be found next to our binaries under Wine.
  add_link_options(-static)
endif()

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
