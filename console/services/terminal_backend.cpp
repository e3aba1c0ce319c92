// See terminal_backend.hpp.
#include "services/terminal_backend.hpp"

#include "child/shell_dialogue.hpp"
#include "disk/disk_error.hpp"
#include "disk/host_errors.hpp"

namespace console {

// Opens the terminal and wraps it, and turns the errno values that shell runs and program starts
// give back into DiskErrors, so callers handle one kind of failure.
std::unique_ptr<TerminalBackend> TerminalBackend::open(std::string& why) {
    auto terminal = Terminal::open(why);
    if (!terminal) return nullptr;
    return std::unique_ptr<TerminalBackend>(new TerminalBackend(std::move(terminal)));
}

int TerminalBackend::run_shell(Screen& screen, std::string_view command_line) {
    int status = 0;
    // A non-zero `failure` is an errno and is thrown; the command's own exit status comes back
    // through `status` and is no error here.
    if (const int failure = run_shell_dialogue(*terminal_, screen, command_line, status);
        failure != 0)
        throw DiskError(disk_error_for_errno(failure), "/bin/sh");
    return status;
}

void TerminalBackend::exec_program(const Screen& screen, const std::string& path) {
    throw DiskError(disk_error_for_errno(terminal_->exec_program(screen, path)), path);
}

}  // namespace console
