# Installs the build tree into a fresh prefix, checks that the prefix holds
# what users build against, builds the consumer project against it and runs
# the program under Wine.
#   cmake -DBUILD=... -DSOURCE=... -DWORK=... -DRUN=... -P InstallAndUse.cmake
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
foreach(file bin/ZVCOMN64.dll lib/libZVCOMN64.dll.a include/ZVAPOCOMAPI.h include/ZVDSPAPI.h
             include/ZVMISCAPI.h lib/cmake/zvcomn/zvcomnConfig.cmake lib/cmake/zvcomn/zvcomnConfigVersion.cmake
             lib/cmake/zvcomn/mingw-w64-x86_64.cmake)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "The installed tree has no ${file}")
  endif()
endforeach()

# With the toolchain file the install ships, which confines package searches
# to the mingw root, so the package is named by its folder.
run("Configuring the consumer" ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/build -G "Unix Makefiles"
    -DCMAKE_TOOLCHAIN_FILE=${prefix}/lib/cmake/zvcomn/mingw-w64-x86_64.cmake -Dzvcomn_DIR=${prefix}/lib/cmake/zvcomn)
run("Building the consumer" ${CMAKE_COMMAND} --build ${WORK}/build)
run("Running the consumer" ${RUN} ${WORK}/build/consumer.exe)
message(STATUS "${output}")
