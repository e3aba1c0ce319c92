// The backend for a real terminal: the terminal room's Terminal behind the Backend the
// console services call, with its host failures turned into DiskErrors here.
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

    void present(const Screen& screen) override { terminal_->present(screen); }
    Key read_key(const Screen& screen, bool wait) override {
        return terminal_->read_key(screen, wait);
    }
    void beep() override { terminal_->beep(); }
    int run_shell(Screen& screen, std::string_view command_line) override;
    void exec_program(const Screen& screen, const std::string& path) override;

  private:
    explicit TerminalBackend(std::unique_ptr<Terminal> terminal) : terminal_(std::move(terminal)) {}
    std::unique_ptr<Terminal> terminal_;
};

}  // namespace console
