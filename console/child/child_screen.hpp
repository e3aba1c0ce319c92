// What a child program writes to its terminal, put into the screen model from the cursor
// on. libvterm interprets the bytes (text, controls, sequences) as a terminal as wide as
// the screen and 25 rows high would, and every cell it draws lands in the model in the
// PC palette. As a terminal, it has a main and an alternate screen: the model shows the
// one in use, and leaving the alternate one shows the main one as it was left. Nothing
// the child writes is passed on, so it cannot disturb the real terminal. No I/O: the
// shell dialogue feeds it, and tests feed it bytes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "text/screen.hpp"

namespace console {

class ChildScreen {
  public:
    // Interprets into `screen` from its cursor on, with the cursor shown. Text in the
    // terminal's default colours takes the screen's current colours.
    explicit ChildScreen(Screen& screen);
    // Leaves the cursor where the child's is, with the screen's own colours and cursor
    // visibility back.
    ~ChildScreen();
    ChildScreen(const ChildScreen&) = delete;
    ChildScreen& operator=(const ChildScreen&) = delete;

    // Interprets `bytes`, which may end inside a sequence or a character. Returns what
    // the terminal answers (to a cursor position query, say), for the child's input.
    std::string feed(std::string_view bytes);
    // Bells rung since the last call.
    int take_bells();

    struct Impl;  // the libvterm side, in the source

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace console
