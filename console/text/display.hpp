// Where the screen model is shown and keys come from: the real terminal
// (terminal/terminal.hpp) or a test's script (services/virtual_backend.hpp). Its calls
// never fail: a terminal that has gone ends the program where it is seen.
#pragma once

#include "text/keys.hpp"
#include "text/screen.hpp"

namespace console {

class Display {
  public:
    virtual ~Display() = default;

    // Brings the display up to `screen` now, whether or not the last frame is still on
    // its way: before the terminal goes to a child or another program.
    virtual void present(const Screen& screen) = 0;

    // The next key typed. With `wait`, blocks until there is one; otherwise returns ""
    // when none waits, except that a poll after one that found nothing, with `screen`
    // unchanged since, may sleep until a key, a resize, a resume or a hang-up. Keys typed
    // ahead are handed out without a frame; before it waits it brings the display up to
    // `screen`, so one frame carries everything printed since the last wait.
    virtual Key read_key(const Screen& screen, bool wait) = 0;

    // Sounds the bell with the next frame.
    virtual void beep() = 0;
};

}  // namespace console
