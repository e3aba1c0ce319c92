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

# The programs are linked as Debian policy asks, against the shared C and C++ runtimes,
# so that they get those libraries' security updates; docs/performance.md measures what
# that costs at start.
function(tarnwick_program target)
  tarnwick_target(${target})
endfunction()
