# The documents of each Debian package (cmake/ZynPackaging.cmake).
include(GNUInstallDirs)

# Debian wants a copyright file and a compressed changelog in each
# package's documents folder.
set(ZYN_DEB_CHANGELOG ${PROJECT_BINARY_DIR}/packaging-docs/changelog.gz)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/packaging-docs)
execute_process(COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
  OUTPUT_FILE ${ZYN_DEB_CHANGELOG} RESULT_VARIABLE zyn_gzip_result)
if(NOT zyn_gzip_result EQUAL 0)
  message(FATAL_ERROR "gzip of packaging/debian/changelog failed")
endif()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${ZYN_DEB_CHANGELOG}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zynwebdav-dev COMPONENT dev)

