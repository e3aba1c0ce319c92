// Child processes of the terminal: the shell a program runs its command line through,
// with job control while it has the terminal, and the bytes typed ahead that go back to
// the terminal for whoever reads it next. Apart from the terminal's read and present
// loop, as a shell keeps its jobs apart from its line editor.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "terminal/guard.hpp"

namespace console {

// The directory of the running program's resolved executable (/proc/self/exe), where
// the format stand-in lives; "" when it cannot be told.
std::string program_directory();

// The environment for a child: `environ`, with `first_on_path` put first on PATH (a
// missing PATH counts as the usual one).
std::vector<std::string> child_environment(const std::string& first_on_path);

// Starts `/bin/sh -c utf8_line` with `env`, in a process group of its own, with default
// signal actions and nothing blocked. Returns 0 with `child` set, or the errno of the
// failed start.
int spawn_shell(const std::string& utf8_line, const std::vector<std::string>& env, pid_t& child);

// Waits for `child`, with the terminal lent to it through `guard`: stopped from the
// keyboard, the child stops this program too, so the user's shell has the terminal; back
// in front, it goes on. Returns the child's wait status.
int wait_for_child(TerminalGuard& guard, pid_t child);

// Gives `unread` (bytes read from the terminal on `fd` but not yet used) back to the
// terminal, in the order typed, ahead of what still waits there. The first push tells
// whether the kernel allows it at all; where it does not, those bytes are lost and
// nothing else is touched.
void give_back_unread(int fd, std::string_view unread);

}  // namespace console
