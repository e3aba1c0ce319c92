// Placeholder until the terminal backend lands: refuses to run.
#include "terminal_backend.hpp"

namespace console {

std::unique_ptr<TerminalBackend> TerminalBackend::open(std::string& why) {
    why = "no terminal backend in this build";
    return nullptr;
}

TerminalBackend::~TerminalBackend() = default;

}  // namespace console
