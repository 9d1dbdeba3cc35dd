# Installs the class family as a CMake package (find_package(ZynWebDAV) with
# the targets ZynWebDAV::webdav, ZynWebDAV::xml, ZynWebDAV::platform) and a
# pkg-config file. The window is never part of it.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The installed headers are the public interface: every header that exports
# something (ZYN_API) and the project headers those include, and so on. The
# internal headers of the reader and the exchange stay in the source tree.
set(zyn_public_headers "")
foreach(area platform xml webdav)
  file(GLOB area_headers RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${area}/*.h)
  foreach(header IN LISTS area_headers)
    file(STRINGS ${PROJECT_SOURCE_DIR}/${header} exports REGEX "ZYN_API")
    if(exports)
      list(APPEND zyn_public_headers ${header})
    endif()
  endforeach()
endforeach()
set(zyn_pending ${zyn_public_headers})
while(zyn_pending)
  list(POP_FRONT zyn_pending header)
  file(STRINGS ${PROJECT_SOURCE_DIR}/${header} includes REGEX "^#include \"(platform|xml|webdav)/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
    if(NOT included IN_LIST zyn_public_headers)
      list(APPEND zyn_public_headers ${included})
      list(APPEND zyn_pending ${included})
    endif()
  endforeach()
endwhile()
foreach(header IN LISTS zyn_public_headers)
  get_filename_component(area ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zynwebdav/${area})
endforeach()

set_target_properties(zyn_platform PROPERTIES EXPORT_NAME platform)
set_target_properties(zyn_xml PROPERTIES EXPORT_NAME xml)
set_target_properties(zyn_webdav PROPERTIES EXPORT_NAME webdav)
get_target_property(zyn_webdav_type zyn_webdav TYPE)
if(zyn_webdav_type STREQUAL "SHARED_LIBRARY")
  set(zyn_installed_targets zyn_webdav)
else()
  set(zyn_installed_targets zyn_platform zyn_xml zyn_webdav)
endif()
install(TARGETS ${zyn_installed_targets} EXPORT ZynWebDAVTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} ${CMAKE_INSTALL_INCLUDEDIR}/zynwebdav)
install(EXPORT ZynWebDAVTargets NAMESPACE ZynWebDAV::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ZynWebDAV)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ZynWebDAVConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ZynWebDAVConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ZynWebDAV)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ZynWebDAVConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ZynWebDAVConfig.cmake ${PROJECT_BINARY_DIR}/ZynWebDAVConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ZynWebDAV)

if(BUILD_SHARED_LIBS)
  set(ZYN_PC_LIBS "-lzynwebdav")
else()
  set(ZYN_PC_LIBS "-lzynwebdav -lzynxml -lzynplatform")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/zynwebdav.pc.in ${PROJECT_BINARY_DIR}/zynwebdav.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zynwebdav.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
