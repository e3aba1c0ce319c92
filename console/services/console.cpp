// The services that need more than the screen model: keys, the shell and hand-over.
#include "services/console.hpp"

#include "disk/program_lookup.hpp"

namespace console {

// The backend draws the screen when it is about to wait for a key, not before: keys
// typed ahead are taken first, so a frame they would change at once is never sent.
std::string Console::wait_key() {
    Key key = display_.read_key(screen_, true);
    // A key without a character code gives its code 0 alone.
    return key.substr(0, 1);
}

std::string Console::poll_key() {
    return display_.read_key(screen_, false);
}

void Console::list_files(std::string_view pattern) {
    disk_.list_files(pattern, {screen_.width(), [this](std::string_view row) {
                                   screen_.print(row);
                                   screen_.end_line();
                               }});
}

void Console::run_shell(std::string_view command_line) {
    display_.present(screen_);
    // A command that fails says why in its output: it stays until the user has read it.
    if (backend_.run_shell(screen_, command_line) == 0) return;
    if (screen_.cursor_column() != 1) screen_.end_line();
    screen_.print("Press any key to continue");
    wait_key();
}

void Console::hand_over(std::string_view program) {
    // The current directory is the current drive's, which is where the program started.
    const auto path =
        find_program(program, disk_.drives().root(disk_.drives().current()).value_or("."));
    if (!path) throw DiskError(err::file_not_found, std::string(program));
    display_.present(screen_);
    backend_.exec_program(screen_, *path);
    // exec_program comes back only by raising; anything else is a failure all the same.
    throw DiskError(err::unmapped_failure, std::string(program));
}

}  // namespace console
