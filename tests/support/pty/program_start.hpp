// What starting a built program needs, for the tests and the bench alike: its
// environment, descriptors kept clear of the standard three, default signals in the
// child, and how it ended. pty_program.hpp starts one on a terminal.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// How a program ended.
struct ExitStatus {
    bool exited = false;  // true: `code` holds the exit status; false: killed by `signal`
    int code = -1;
    int signal = 0;
    friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};
std::string to_string(const ExitStatus& status);
inline ExitStatus exited_with(int code) {
    return {true, code, 0};
}
inline ExitStatus killed_by(int signal) {
    return {false, -1, signal};
}
// A wait status as waitpid gives it.
ExitStatus decode_status(int raw);

// Variables set (a value) or removed (std::nullopt), in order.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// TERM=xterm-256color and LANG=C.UTF-8 (LC_ALL and LC_CTYPE removed, so the locale is
// LANG's), then `changes`, over this process's environment, or over nothing when
// `inherit` is false.
std::vector<std::string> make_environment(const EnvChanges& changes, bool inherit = true);
// The NULL-ended array execve takes; valid while `strings` lives.
std::vector<char*> pointers(std::vector<std::string>& strings);

// `fd` moved above the standard three, so that a process started with them closed never
// hands one out as a child's standard input.
int high_fd(int fd);

// In a forked child: every signal back to its default and none blocked, as a shell
// starts a program. Async-signal-safe.
void reset_signals();

}  // namespace testing_support
