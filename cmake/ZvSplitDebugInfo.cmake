# Run by `cmake --install` once the DLL is in place (zv_dll_built, zv_dll and
# zv_objcopy are set before it): the installed DLL is the built one without
# its debug information and symbols, which go into the file beside it; the
# DLL's GNU debug link names that file and carries its CRC, so a debugger
# finds it. The build tree keeps the DLL as it was linked.
set(dll "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${zv_dll}")
message(STATUS "Installing: ${dll}.debug (and the DLL without it)")
execute_process(COMMAND ${zv_objcopy} --only-keep-debug ${zv_dll_built} ${dll}.debug COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${zv_objcopy} --strip-all --add-gnu-debuglink=${dll}.debug ${zv_dll_built} ${dll}
                COMMAND_ERROR_IS_FATAL ANY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES ${dll}.debug)
