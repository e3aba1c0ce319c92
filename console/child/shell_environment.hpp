// What a child program of the terminal is given: the environment of the shell a command
// line runs through, with the programs beside this one first on PATH in a form no
// folder name can change. The shell's pseudo-terminal is in pty_child.hpp.
#pragma once

#include <string>
#include <vector>

#include "sys/fd.hpp"

namespace console {

// How the shell finds the programs in `directory`: the directory itself on PATH, or,
// when its name holds a colon (which would split it into two entries, the second one
// perhaps relative), /proc/self/fd/N for a descriptor of it that the shell keeps open.
struct ShellPath {
    std::string entry;  // "" when there is no directory to put first
    UniqueFd keep;      // the descriptor N, close-on-exec here
};
// Fails only when a directory whose name holds a colon cannot be opened: 0, or errno.
int shell_path(const std::string& directory, ShellPath& path);

// The environment for a child: `environ`, with `first_on_path` put first on PATH (a
// missing PATH counts as the usual one).
std::vector<std::string> child_environment(const std::string& first_on_path);

}  // namespace console
