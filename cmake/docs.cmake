# The documents every install gets in its doc folder: the README and the notes on
# diskettes, compressed at build time as Debian keeps them (-n: no name or time stamp
# inside, so the same text gives the same file). The Debian package adds its copyright
# and changelog through debhelper (debian/).
find_program(GZIP gzip REQUIRED)
set(docs_out ${CMAKE_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${docs_out})
set(doc_files)
foreach(doc README.md docs/diskettes.md)
  get_filename_component(name ${doc} NAME)
  add_custom_command(OUTPUT ${docs_out}/${name}.gz
                     COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/${doc} > ${docs_out}/${name}.gz
                     DEPENDS ${PROJECT_SOURCE_DIR}/${doc} VERBATIM)
  list(APPEND doc_files ${docs_out}/${name}.gz)
endforeach()
add_custom_target(docs ALL DEPENDS ${doc_files})
install(FILES ${doc_files} DESTINATION ${CMAKE_INSTALL_DOCDIR})
