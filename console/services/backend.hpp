// What a backend does for the console: show the screen model, deliver keys, run the
// shell into the screen, and give the terminal to another program. The terminal backend
// talks to a real terminal; the virtual one serves tests.
#pragma once

#include <string>
#include <string_view>

#include "text/keys.hpp"
#include "text/screen.hpp"

namespace console {

class Backend {
  public:
    virtual ~Backend() = default;

    // Brings the display up to the model now: before the terminal goes to a child or
    // another program.
    virtual void present(const Screen& screen) = 0;

    // The next key typed. With `wait`, blocks until there is one; otherwise returns ""
    // when none waits (a poll after one that found nothing, with the screen unchanged,
    // may sleep until something happens). Keys typed ahead are taken first; before it
    // waits it brings the display up to `screen`, so one frame carries everything
    // printed since the last wait.
    virtual Key read_key(const Screen& screen, bool wait) = 0;

    // Sounds the bell with the next frame.
    virtual void beep() = 0;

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
