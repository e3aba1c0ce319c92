# The Debian package (`./run package`, cpack -G DEB): what the install rules lay out,
# under /usr, with the runtime libraries found by dpkg-shlibdeps and the diskette tools
# that image drives run.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(TARNWICK_MAINTAINER "Tarnwick frame programs' developers <maintainers@tarnwick.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VERSION 1.00)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "title screen and disk commands of the Tarnwick spreadsheet package")
set(CPACK_PACKAGE_DESCRIPTION
    "The two text-mode programs that frame the Tarnwick spreadsheet package, as
its users always had them, on a terminal: tarnwick shows the title screen and
goes on to the systems menu; vorminex offers single-key commands to format a
diskette, erase or rename a file and list a directory. Drives A and B are
directories or diskette images of your choice; both commands run in the
user's package directory under ~/.local/share.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TARNWICK_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "mtools, dosfstools")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "man-db")
include(CPack)
