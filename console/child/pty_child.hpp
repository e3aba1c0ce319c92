// The shell on a pseudo-terminal of its own: a new session whose controlling terminal is
// that pseudo-terminal, so nothing it does reaches the real terminal or its process
// groups. Where the kernel allows it, the shell runs in a PID namespace of its own whose
// first process dies with this program, so that nothing of the dialogue outlives it even
// when it is killed outright; otherwise the shell itself dies with this program.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

#include "sys/fd.hpp"

namespace console {

struct PtyChild {
    // The process to wait for: the first process of a PID namespace of its own, which
    // ends with the shell's status and takes everything in the namespace with it; or,
    // where the kernel allows no namespace, the shell itself.
    pid_t pid = -1;
    pid_t group = -1;  // the shell: leader of its session and process group
    bool namespaced = false;
    UniqueFd master;  // non-blocking and close-on-exec
    // This program's own hold of the child's side, so that what was typed to it and not
    // read stays there to be taken back when it ends.
    UniqueFd slave;
    // The pseudo-terminal was made: a failure after it is the shell's own.
    bool terminal_made = false;
};

// Starts `/bin/sh -c utf8_line` with `env` on a new pseudo-terminal of `columns` by
// `rows` in the modes `modes`, with default signal actions and nothing blocked.
// `keep_fd`, when not negative, stays open in the shell. Returns 0 with `child` set, or
// the errno of what failed, the shell's own start included.
int start_on_pty(const std::string& utf8_line, const std::vector<std::string>& env,
                 const termios& modes, int columns, int rows, int keep_fd, PtyChild& child);

// The bytes typed to the child's terminal that nothing there has read, once the child
// has ended: its line discipline is switched to take them as they are, whole lines or
// not, and they are read from this program's hold of it.
std::string unread_input(PtyChild& child);

// The exit status as a shell reports it: the code, or 128 + the signal that ended it.
int shell_status(int wait_status);

}  // namespace console
