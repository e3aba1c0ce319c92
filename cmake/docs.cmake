# The documents every install gets in its doc folder: the README and the notes on
# diskettes, compressed at build time as Debian keeps them (-n: no name or time stamp
# inside, so the same text gives the same file). The Debian package adds its copyright
# and changelog through debhelper (debian/).
find_program(GZIP gzip REQUIRED)
set(docs_out ${CMAKE_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${docs_out})
# The README as installed says so first: its links to docs/ lead into the source, but for
# the notes on diskettes, which lie beside it.
file(READ ${PROJECT_SOURCE_DIR}/README.md readme)
string(REPLACE "](docs/diskettes.md" "](diskettes.md" readme "${readme}")
file(WRITE ${docs_out}/README.md
     "This is the README of the source, as installed: the commands are `tarnwick` and\n"
     "`vorminex` (tarnwick(1), vorminex(1)); the `./run` steps below are for building from\n"
     "the source, and the pictures and notes it links under docs/ are in the source,\n"
     "but for diskettes.md, which is in this folder.\n\n${readme}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
set(doc_files)
foreach(doc ${docs_out}/README.md ${PROJECT_SOURCE_DIR}/docs/diskettes.md)
  get_filename_component(name ${doc} NAME)
  add_custom_command(OUTPUT ${docs_out}/${name}.gz
                     COMMAND ${GZIP} -9nc ${doc} > ${docs_out}/${name}.gz
                     DEPENDS ${doc} VERBATIM)
  list(APPEND doc_files ${docs_out}/${name}.gz)
endforeach()
add_custom_target(docs ALL DEPENDS ${doc_files})
install(FILES ${doc_files} DESTINATION ${CMAKE_INSTALL_DOCDIR})
