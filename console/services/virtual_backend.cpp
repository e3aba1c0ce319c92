// See virtual_backend.hpp.
#include "services/virtual_backend.hpp"

#include "child/child_screen.hpp"
#include "disk/disk_error.hpp"

namespace console {

// Plays the part of terminal and user from a list of keys. Drawing does nothing, because read_key
// stores the screen itself; a flow is stopped by an exception, when the keys run out or a
// hand-over is made.
void VirtualBackend::present(const Screen&) {}

Key VirtualBackend::read_key(const Screen& screen, bool wait) {
    if (!wait && polls_left_ > 0) {
        --polls_left_;
        return "";
    }
    if (next_ >= keys_.size()) {
        frames_.push_back(screen);
        throw ScriptEnded{};
    }
    // One frame per key taken, so frames()[k] pairs with key k.
    frames_.push_back(screen);
    // With set_empty_polls(2), the two polls after this key give "" and the third gives the next
    // key; polls_left_ starts at 0, so a poll before any key was taken gets one at once.
    polls_left_ = empty_polls_;
    return keys_[next_++];
}

int VirtualBackend::run_shell(Screen& screen, std::string_view command_line) {
    shell_lines_.emplace_back(command_line);
    if (!shell_) return 0;
    const ShellRun run = shell_(command_line);
    {
        ChildScreen shown(screen);
        shown.feed(run.output);
        beeps_ += shown.take_bells();
    }
    shell_screens_.push_back(screen);
    return run.status;
}

void VirtualBackend::exec_program(const Screen&, const std::string& path) {
    if (exec_failure_ != 0) throw DiskError(exec_failure_, path);
    hand_overs_.push_back(path);
    throw HandedOver{path};
}

}  // namespace console
