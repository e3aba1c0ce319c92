// What a backend does for the console: a display for the screen model and the keys, the
// shell run into the screen, and the terminal given to another program. The terminal
// backend talks to a real terminal; the virtual one serves tests.
#pragma once

#include <string>
#include <string_view>

#include "text/display.hpp"
#include "text/screen.hpp"

namespace console {

class Backend {
  public:
    virtual ~Backend() = default;

    // Where the screen is shown and the keys come from.
    virtual Display& display() = 0;

    // Runs `command_line` through /bin/sh and waits for it. What it writes to its
    // terminal goes into `screen` from the cursor on, and the keys typed go to it.
    // Returns its exit status (128 + n when signal n ended it). Raises DiskError when no
    // shell can be started.
    virtual int run_shell(Screen& screen, std::string_view command_line) = 0;

    // Replaces this program by the executable at `path` (already found and checked).
    // Returns only by raising DiskError, with the terminal taken back.
    virtual void exec_program(const Screen& screen, const std::string& path) = 0;
};

}  // namespace console
