# This project's own cross build (the windows preset): the toolchain it
# installs for other projects, with every Windows program run under Wine
# through the wrapper, which selects the build tree's private prefix and
# test HOME.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64-wine.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
