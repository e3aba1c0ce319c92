# The documents every install gets, and the Debian package (`cpack --preset package`):
# what the install rules lay out, under /usr, with the runtime libraries found by
# dpkg-shlibdeps and the diskette tools that image drives run.
# Compressed at build time as Debian keeps them (-n: no name or time stamp inside, so
# the same text gives the same file); the copyright file stays plain, as policy asks.
find_program(GZIP gzip REQUIRED)
set(docs_out ${CMAKE_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${docs_out})
set(doc_files)
foreach(doc packaging/changelog:changelog.Debian.gz README.md:README.md.gz
            docs/diskettes.md:diskettes.md.gz)
  string(REPLACE ":" ";" pair ${doc})
  list(GET pair 0 source)
  list(GET pair 1 packed)
  add_custom_command(OUTPUT ${docs_out}/${packed}
                     COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/${source} > ${docs_out}/${packed}
                     DEPENDS ${PROJECT_SOURCE_DIR}/${source} VERBATIM)
  list(APPEND doc_files ${docs_out}/${packed})
endforeach()
add_custom_target(docs ALL DEPENDS ${doc_files})
install(FILES ${doc_files} ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Where lintian finds the package's justified overrides.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tarnwick)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TARNWICK_DEBIAN_REVISION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Stripped as dh_strip strips, after the install into the staging tree.
set(CPACK_STRIP_FILES OFF)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/strip_package.cmake)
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
