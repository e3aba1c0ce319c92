// The backend for a real terminal: the terminal room's Terminal is its display, and the
// shell and the hand-over, which the terminal reports as errno values, raise DiskErrors
// here.
#pragma once

#include <memory>
#include <string>

#include "services/backend.hpp"
#include "terminal/terminal.hpp"

namespace console {

class TerminalBackend final : public Backend {
  public:
    // Takes over the terminal. Null, with the reason in `why`, when there is no usable
    // terminal (see Terminal::open).
    static std::unique_ptr<TerminalBackend> open(std::string& why);

    // Gives the terminal back now; the backend is not used again after this.
    void release() { terminal_->release(); }

    // The terminal shows the screen and reads the keys itself: nothing there for this
    // layer to decide.
    Display& display() override { return *terminal_; }
    int run_shell(Screen& screen, std::string_view command_line) override;
    void exec_program(const Screen& screen, const std::string& path) override;

  private:
    explicit TerminalBackend(std::unique_ptr<Terminal> terminal) : terminal_(std::move(terminal)) {}
    std::unique_ptr<Terminal> terminal_;
};

}  // namespace console
