// Checks a terminal (libvterm) against the screen model a frame writer drew: every cell,
// its colours and the cursor, as a user would see them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "pty_session.hpp"
#include "terminal/frame_writer.hpp"
#include "terminal/traits.hpp"
#include "text/screen.hpp"

namespace testing_support {

// Every cell of `term` and its cursor against `screen` as `writer` shows it: the window's
// rows in place, the margin blank in the border colour, or the notice alone when the
// screen does not fit. Glyphs and colours as `traits` draw them.
::testing::AssertionResult terminal_shows(const VirtualTerminal& term,
                                          const console::Screen& screen,
                                          const console::FrameWriter& writer,
                                          const console::TerminalTraits& traits);

// Escapes and other controls made readable, for a failure's message.
std::string printable(std::string_view bytes);

}  // namespace testing_support
