// A backend without a terminal, for tests: keys come from a script, the shell is a fake
// whose output is interpreted into the screen as a real child's is, and every frame,
// shell line, hand-over and beep is recorded so a whole program flow can be read back.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "services/backend.hpp"

namespace console {

// What a fake shell did: the bytes its command wrote to the terminal, and its status.
struct ShellRun {
    std::string output;
    int status = 0;
};

// Raised when a flow has used up its keys: the test's way to stop a program loop.
struct ScriptEnded {};
// Raised by a recorded hand-over, since the program would have ended there.
struct HandedOver {
    std::string path;
};

class VirtualBackend : public Backend, public Display {
  public:
    explicit VirtualBackend(std::vector<Key> keys = {}) : keys_(std::move(keys)) {}

    // Appends keys to the script.
    void type(const std::vector<Key>& keys) { keys_.insert(keys_.end(), keys.begin(), keys.end()); }
    // Each poll answers "" this many times before it gives the next key.
    void set_empty_polls(int count) { empty_polls_ = count; }
    // Called for run_shell in place of a real shell; it may raise DiskError. Its output
    // goes into the screen as a child's would; without one, the shell writes nothing.
    void on_shell(std::function<ShellRun(std::string_view)> fake) { shell_ = std::move(fake); }
    // Makes exec_program fail with `number` instead of recording a hand-over.
    void fail_exec(int number) { exec_failure_ = number; }

    Display& display() override { return *this; }
    void present(const Screen& screen) override;
    Key read_key(const Screen& screen, bool wait) override;
    void beep() override { ++beeps_; }
    int run_shell(Screen& screen, std::string_view command_line) override;
    void exec_program(const Screen& screen, const std::string& path) override;

    // The screen as it stood each time the program asked for a key: frames()[k] is what
    // the user saw when typing key k of the script.
    const std::vector<Screen>& frames() const { return frames_; }
    std::size_t keys_used() const { return next_; }
    int beeps() const { return beeps_; }
    const std::vector<std::string>& shell_lines() const { return shell_lines_; }
    // The screen as each shell left it, its output written in.
    const std::vector<Screen>& shell_screens() const { return shell_screens_; }
    const std::vector<std::string>& hand_overs() const { return hand_overs_; }

  private:
    std::vector<Key> keys_;
    std::size_t next_ = 0;
    int empty_polls_ = 0;
    int polls_left_ = 0;
    int beeps_ = 0;
    int exec_failure_ = 0;
    std::vector<Screen> frames_;
    std::vector<std::string> shell_lines_;
    std::vector<Screen> shell_screens_;
    std::vector<std::string> hand_overs_;
    std::function<ShellRun(std::string_view)> shell_;
};

}  // namespace console
