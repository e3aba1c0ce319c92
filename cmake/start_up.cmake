# The code a program runs from its start to its first frame, laid out together at the
# front of its text. A cold start maps the program's file a few pages at a time, each
# fault bringing in its neighbours: with this code spread over the whole text it took a
# fault for most of them (docs/performance.md, "Start-up"). By source file, in the order
# a start goes through them; the rest of the text follows as before. Only each file's
# functions move, not their rarely run parts (.text.unlikely), and a file named here that
# is not there stops the configure step, so a rename cannot quietly undo the order.
set(start_up_sources
    title/main.cpp
    diskcmd/main.cpp
    commands/tarnwick_command.cpp
    commands/vorminex_command.cpp
    commands/start_in_package_dir.cpp
    commands/package_dir.cpp
    console/sys/host_paths.cpp
    console/services/program_main.cpp
    console/services/program_options.cpp
    console/disk/drives.cpp
    console/services/terminal_backend.cpp
    console/terminal/terminal.cpp
    console/terminal/traits.cpp
    console/terminal/guard.cpp
    console/disk/disk.cpp
    console/services/console.cpp
    console/text/screen.cpp
    title/title.cpp
    title/status.cpp
    diskcmd/menu.cpp
    console/disk/rules.cpp
    console/disk/wildcard.cpp
    console/disk/case_fold.cpp
    console/disk/host/host_volume.cpp
    console/disk/host/dir_entries.cpp
    console/look/banner.cpp
    console/text/cp437.cpp
    console/terminal/key_decoder.cpp
    console/terminal/frame_writer.cpp
    console/terminal/viewport.cpp
    console/terminal/cell_diff.cpp
    console/terminal/cursor_plan.cpp
    console/terminal/sequences.cpp
    console/terminal/pacing.cpp)
# The parts of the C and C++ runtimes the programs carry that a start runs.
set(start_up_runtime
    crt1.o crtbegin*.o libc_nonshared.a:atexit.oS libstdc++.a:new_op.o libstdc++.a:new_opv.o
    libstdc++.a:del_op.o libstdc++.a:del_ops.o libstdc++.a:del_opv.o libstdc++.a:eh_alloc.o
    libstdc++.a:guard.o libstdc++.a:chrono.o)

set(start_up_names "")
foreach(source ${start_up_sources})
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${source})
    message(FATAL_ERROR "cmake/start_up.cmake names ${source}, which is not there")
  endif()
  get_filename_component(name ${source} NAME)
  list(APPEND start_up_names ${name})
endforeach()
list(REMOVE_DUPLICATES start_up_names)
set(start_up_lines "")
foreach(member ${start_up_runtime})
  string(APPEND start_up_lines "    *${member}(.text .text.*)\n")
endforeach()
foreach(name ${start_up_names})
  # In a room's archive, or the program's own object (CMakeFiles/<target>.dir/...).
  string(APPEND start_up_lines "    *:${name}.o(.text._Z*)\n    :*/${name}.o(.text._Z*)\n")
endforeach()
set(TARNWICK_START_UP_SCRIPT ${CMAKE_BINARY_DIR}/start_up.ld)
# Written only when it changes, so that a configure step relinks nothing.
file(GENERATE OUTPUT ${TARNWICK_START_UP_SCRIPT}
     CONTENT "/* Made by cmake/start_up.cmake: the code a start runs, first. */
SECTIONS
{
  .text.start_up :
  {
    *(.text.startup .text.startup.*)
${start_up_lines}  }
}
INSERT BEFORE .text;
")
