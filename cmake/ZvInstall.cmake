# What `cmake --install` puts in the prefix: the DLL and its debug
# information (bin), its import library (lib), the three exported headers
# (include) and a package configuration (lib/cmake/zvcomn), so that a
# mingw-w64 project finds the library with find_package(zvcomn) and links
# zvcomn::zvcomn, with the toolchain file such a project can build with.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

target_include_directories(zvcomn INTERFACE $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include>
                                            $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
install(TARGETS zvcomn EXPORT zvcomnTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The hosts map the DLL without the debug information they never use: it is
# installed beside the DLL, in ZVCOMN64.dll.debug.
install(CODE "set(zv_objcopy [[${CMAKE_OBJCOPY}]])
set(zv_dll_built [[$<TARGET_FILE:zvcomn>]])
set(zv_dll [[${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:zvcomn>]])")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/ZvSplitDebugInfo.cmake)
install(FILES ${CMAKE_SOURCE_DIR}/include/ZVAPOCOMAPI.h ${CMAKE_SOURCE_DIR}/include/ZVDSPAPI.h
              ${CMAKE_SOURCE_DIR}/include/ZVMISCAPI.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(zv_config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/zvcomn)
install(EXPORT zvcomnTargets NAMESPACE zvcomn:: DESTINATION ${zv_config_dir})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/zvcomnConfig.cmake.in
  ${CMAKE_BINARY_DIR}/zvcomnConfig.cmake INSTALL_DESTINATION ${zv_config_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/zvcomnConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/zvcomnConfig.cmake ${CMAKE_BINARY_DIR}/zvcomnConfigVersion.cmake
        DESTINATION ${zv_config_dir})
install(FILES ${CMAKE_SOURCE_DIR}/cmake/mingw-w64-x86_64-wine.cmake DESTINATION ${zv_config_dir}
        RENAME mingw-w64-x86_64.cmake)
