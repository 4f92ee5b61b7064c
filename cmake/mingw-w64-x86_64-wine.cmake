# Cross build for 64-bit Windows with mingw-w64 (posix thread model), for
# this project and for programs built against the installed library (it is
# installed beside the package configuration, as
# lib/cmake/zvcomn/mingw-w64-x86_64.cmake). Package and
# library searches stay in the mingw root: name an installed package by its
# folder (-Dzvcomn_DIR=...). Windows programs, the tests of ctest among
# them, run under Wine in the prefix that WINEPREFIX names.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOOLCHAIN_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${TOOLCHAIN_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOOLCHAIN_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER  ${TOOLCHAIN_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TOOLCHAIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
find_program(ZV_WINE_PROGRAM wine)
if(ZV_WINE_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZV_WINE_PROGRAM})
endif()
