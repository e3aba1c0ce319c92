// The shell on a pseudo-terminal of its own: a new session whose controlling terminal is
// that pseudo-terminal, so nothing it does reaches the real terminal or its process
// groups, and it cannot outlive this program: it is killed when this program dies, and
// the rest of its session is hung up when the master side closes with this program.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

#include "sys/fd.hpp"

namespace console {

struct PtyChild {
    pid_t pid = -1;   // the shell: leader of its session and process group
    UniqueFd master;  // non-blocking and close-on-exec
};

// Starts `/bin/sh -c utf8_line` with `env` on a new pseudo-terminal of `columns` by
// `rows` in the modes `modes`, with default signal actions and nothing blocked.
// `keep_fd`, when not negative, stays open in the shell. Returns 0 with `child` set, or
// the errno of what failed, the shell's own start included.
int start_on_pty(const std::string& utf8_line, const std::vector<std::string>& env,
                 const termios& modes, int columns, int rows, int keep_fd, PtyChild& child);

// The exit status as a shell reports it: the code, or 128 + the signal that ended it.
int shell_status(int wait_status);

}  // namespace console
