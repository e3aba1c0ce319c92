# One place for the flags every target of ours gets.
function(tarnwick_target target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion)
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

# The programs are linked statically: loading shared libraries costs more than drawing
# the whole first frame, and a program of the package should come up at once. As a
# static PIE with an exception frame table, the first DiskError is found by a binary
# search instead of sorting every frame of the C and C++ runtimes first.
function(tarnwick_program target)
  tarnwick_target(${target})
  if(NOT TARNWICK_SANITIZE)
    target_link_options(${target} PRIVATE -static-pie -Wl,--eh-frame-hdr)
  endif()
endfunction()
