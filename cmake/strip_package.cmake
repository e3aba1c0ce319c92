# Run by CPack on the staging tree before it packs (CPACK_PRE_BUILD_SCRIPTS): every ELF
# executable stripped as Debian's dh_strip does, its symbols and debug sections gone and
# the .comment and .note sections with them.
find_program(STRIP strip REQUIRED)
file(GLOB_RECURSE installed LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(file ${installed})
  if(IS_SYMLINK ${file})
    continue()
  endif()
  file(READ ${file} magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND ${STRIP} --remove-section=.comment --remove-section=.note ${file}
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
