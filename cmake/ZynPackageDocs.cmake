# The documents of each Debian package (cmake/ZynPackaging.cmake) and the
# program's manual page.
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


# The program's manual page, compressed as Debian wants it.
set(ZYN_MAN_PAGE ${PROJECT_BINARY_DIR}/packaging-docs/zynwebdav-demo.1.gz)
execute_process(COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/packaging/zynwebdav-demo.1
  OUTPUT_FILE ${ZYN_MAN_PAGE} RESULT_VARIABLE zyn_gzip_result)
if(NOT zyn_gzip_result EQUAL 0)
  message(FATAL_ERROR "gzip of packaging/zynwebdav-demo.1 failed")
endif()
