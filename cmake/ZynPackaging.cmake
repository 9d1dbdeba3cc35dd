# The Debian packages, made by `cpack` in the build folder:
#   zynwebdav      the program as a desktop program (component "app"); its
#                  runtime dependencies (Qt 6, OpenSSL, zlib, QtKeychain) are
#                  found by dpkg-shlibdeps and named with their versions
#   zynwebdav-dev  the class family for other programs (component "dev"):
#                  headers, libraries, the CMake package and the pkg-config file
# Included last, after every install rule.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zynwebdav)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The ZynWebDAV developers")
set(CPACK_PACKAGE_CONTACT "The ZynWebDAV developers <zynwebdav@zyncomponents.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)

if(TARGET zynwebdav-demo)
  set(CPACK_COMPONENTS_ALL app dev)
else()
  set(CPACK_COMPONENTS_ALL dev)
endif()
set(CPACK_DEBIAN_APP_PACKAGE_NAME zynwebdav)
set(CPACK_DEBIAN_APP_PACKAGE_SECTION net)
set(CPACK_DEBIAN_APP_PACKAGE_SHLIBDEPS ON)
# QtKeychain reaches the Secret Service through libsecret, which it loads
# when first used; a keyring to speak to is the desktop's choice.
set(CPACK_DEBIAN_APP_PACKAGE_DEPENDS "libsecret-1-0")
set(CPACK_DEBIAN_APP_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager")
set(CPACK_COMPONENT_APP_DESCRIPTION "WebDAV client that shows every exchange raw
ZynWebDAV lists a collection on a WebDAV server, opens sub-collections,
creates and deletes them, uploads and downloads files, and locks and unlocks
them, showing every exchange as it went over the wire. It remembers recent
sites, keeps passwords in the system keyring when asked to and remembers
the server certificates the user trusted.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME zynwebdav-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# The static libraries need zlib and OpenSSL to link a program.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libssl-dev, zlib1g-dev")
set(CPACK_DEBIAN_DEV_PACKAGE_SHLIBDEPS ON)
set(CPACK_COMPONENT_DEV_DESCRIPTION "WebDAV client classes (development files)
The ZynWebDAV class family speaks HTTP/1.1 and WebDAV itself over one
kept-alive connection, reads Multi-Status answers with its own forgiving XML
reader and turns each response into a resource record. This package holds
the headers, the libraries, the CMake package (find_package(ZynWebDAV)) and
the pkg-config file (zynwebdav).")

include(CPack)
