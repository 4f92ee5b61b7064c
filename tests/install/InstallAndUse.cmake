# Installs the build tree into a fresh prefix, checks that the prefix holds
# what users build against, with the DLL's debug information beside it
# rather than in it, builds the consumer project against it with the
# toolchain file the install ships and runs the program under Wine.
#   cmake -DBUILD=... -DSOURCE=... -DWORK=... -DRUN=... -DOBJDUMP=... -P InstallAndUse.cmake
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
run("Installing" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
foreach(file bin/ZVCOMN64.dll bin/ZVCOMN64.dll.debug lib/libZVCOMN64.dll.a include/ZVAPOCOMAPI.h include/ZVDSPAPI.h
             include/ZVMISCAPI.h lib/cmake/zvcomn/zvcomnConfig.cmake lib/cmake/zvcomn/zvcomnConfigVersion.cmake
             lib/cmake/zvcomn/mingw-w64-x86_64.cmake)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "The installed tree has no ${file}")
  endif()
endforeach()

# The installed DLL carries neither debug sections nor a symbol table (the
# build tree's keeps both); its debug link leads to the file beside it,
# which objdump follows only when that file's CRC is the one the link holds.
run("Listing the built DLL's sections" ${OBJDUMP} -h ${BUILD}/bin/ZVCOMN64.dll)
if(NOT output MATCHES "\\.debug_info")
  message(FATAL_ERROR "The build tree's DLL has lost its debug information")
endif()
set(dll ${prefix}/bin/ZVCOMN64.dll)
run("Listing the installed DLL's sections" ${OBJDUMP} -h ${dll})
if(output MATCHES "\\.debug_")
  message(FATAL_ERROR "The installed DLL carries debug sections:\n${output}")
endif()
run("Listing the installed DLL's symbols" ${OBJDUMP} -t ${dll})
if(NOT output MATCHES "SYMBOL TABLE:[ \r\n]*no symbols")
  message(FATAL_ERROR "The installed DLL carries a symbol table")
endif()
run("Following the installed DLL's debug link" ${OBJDUMP} --dwarf=links ${dll})
string(FIND "${output}" "Found separate debug info file: ${dll}.debug" found)
if(found EQUAL -1)
  message(FATAL_ERROR "The installed DLL's debug link does not lead to ${dll}.debug:\n${output}")
endif()

# With the toolchain file the install ships, which confines package searches
# to the mingw root, so the package is named by its folder.
run("Configuring the consumer" ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/build -G "Unix Makefiles"
    -DCMAKE_TOOLCHAIN_FILE=${prefix}/lib/cmake/zvcomn/mingw-w64-x86_64.cmake -Dzvcomn_DIR=${prefix}/lib/cmake/zvcomn)
run("Building the consumer" ${CMAKE_COMMAND} --build ${WORK}/build)
run("Running the consumer" ${RUN} ${WORK}/build/consumer.exe)
message(STATUS "${output}")
