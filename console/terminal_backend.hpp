// The backend for a real terminal on standard input and output: raw mode, the
// alternate screen, diff-only frames, key decoding and the signals that must never
// leave the user's terminal broken.
#pragma once

#include <memory>
#include <string>

#include "backend.hpp"

namespace console {

class TerminalBackend : public Backend {
  public:
    // Takes over the terminal. Returns null, with the reason in `why`, when standard
    // input or output is not a terminal, or TERM is unset or "dumb".
    static std::unique_ptr<TerminalBackend> open(std::string& why);

    // Gives the terminal back as it was found.
    ~TerminalBackend() override;

    // Gives the terminal back now; the backend is not used again after this.
    virtual void release() = 0;

  protected:
    TerminalBackend() = default;
};

}  // namespace console
