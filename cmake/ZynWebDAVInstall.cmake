# Installs the class family as a CMake package (find_package(ZynWebDAV) with
# the targets ZynWebDAV::webdav, ZynWebDAV::xml, ZynWebDAV::platform) and a
# pkg-config file. The window is never part of it.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The installed headers are the public interface, named one by one in
# cmake/PublicHeaders.txt (extend that list, not this rule). Each is
# installed under include/zynwebdav/ with its includes of the family's own
# headers written under that prefix, so a program needs one -I and includes
# <zynwebdav/webdav/ZynResManager.h>. The internal headers stay in the source
# tree.
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/PublicHeaders.txt zyn_public_headers REGEX "^[^#]")
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/cmake/PublicHeaders.txt)
set(zyn_installed_header_copies "")
foreach(header IN LISTS zyn_public_headers)
  set(copy ${PROJECT_BINARY_DIR}/zyn-public/zynwebdav/${header})
  add_custom_command(OUTPUT ${copy}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/${header} -DTARGET=${copy}
      -P ${PROJECT_SOURCE_DIR}/cmake/PublicHeaderCopy.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/${header} ${PROJECT_SOURCE_DIR}/cmake/PublicHeaderCopy.cmake
    COMMENT "Public header ${header}" VERBATIM)
  list(APPEND zyn_installed_header_copies ${copy})
  get_filename_component(area ${header} DIRECTORY)
  install(FILES ${copy} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zynwebdav/${area})
endforeach()
add_custom_target(zyn_public_headers ALL DEPENDS ${zyn_installed_header_copies})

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
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT ZynWebDAVTargets NAMESPACE ZynWebDAV::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ZynWebDAV)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ZynWebDAVConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ZynWebDAVConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ZynWebDAV)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ZynWebDAVConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ZynWebDAVConfig.cmake ${PROJECT_BINARY_DIR}/ZynWebDAVConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ZynWebDAV)

# The pkg-config file finds the prefix from its own place (${pcfiledir}), so
# an installed tree works wherever it is installed or moved to; only
# absolute library or include folders are written as they are.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(ZYN_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(ZYN_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(ZYN_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH zyn_pc_up "/p/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/p")
  string(REGEX REPLACE "/$" "" zyn_pc_up "${zyn_pc_up}")
  set(ZYN_PC_PREFIX "\${pcfiledir}/${zyn_pc_up}")
  set(ZYN_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(ZYN_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
# A static build links the three archives, zlib and OpenSSL into the
# program; the shared library carries the archives and its own links to them.
if(zyn_webdav_type STREQUAL "SHARED_LIBRARY")
  set(ZYN_PC_LIBS "-lzynwebdav")
  set(ZYN_PC_REQUIRES "Requires.private: zlib openssl")
else()
  set(ZYN_PC_LIBS "-lzynwebdav -lzynxml -lzynplatform")
  set(ZYN_PC_REQUIRES "Requires: zlib openssl")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/zynwebdav.pc.in ${PROJECT_BINARY_DIR}/zynwebdav.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zynwebdav.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
