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

# The programs always use the shared C library, so its security updates reach them.
# Released, they carry the parts of the C++ runtime they use: loading and binding the
# whole shared one took longer than everything else before the first frame
# (docs/performance.md).
function(tarnwick_program target)
  tarnwick_target(${target})
  if(TARNWICK_BUNDLED_CXX_RUNTIME)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
