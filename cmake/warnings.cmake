# One place for the flags every target of ours gets.
include(${CMAKE_CURRENT_LIST_DIR}/start_up.cmake)
function(tarnwick_target target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion)
  # A section per function and per object, so that a program's link can drop what it never
  # uses and put the code of its start first (tarnwick_program).
  target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
  if(TARNWICK_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  # The fuzz build instruments the library too, so that the fuzzer sees inside it and a
  # fault there stops the run.
  if(TARNWICK_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined
                                             -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  endif()
endfunction()

# The programs always use the shared C library, so its security updates reach them.
# Released, they carry the parts of the C++ runtime they use: loading and binding the
# whole shared one took longer than everything else before the first frame
# (docs/performance.md).
function(tarnwick_program target)
  tarnwick_target(${target})
  if(TARNWICK_BUNDLED_CXX_RUNTIME)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  # Fewer pages of the program's file for a start to fault in: what is never called is
  # left out, and what a start runs comes first (cmake/start_up.cmake).
  target_link_options(${target} PRIVATE LINKER:--gc-sections LINKER:-T,${TARNWICK_START_UP_SCRIPT})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${TARNWICK_START_UP_SCRIPT})
endfunction()
