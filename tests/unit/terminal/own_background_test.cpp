// Terminals that erase to a background of their own whatever colour is in effect (the
// screen family, the DEC family, ansi): a frame drawn after a clear names the palette's
// colours for every cell, its black and light grey too, and never leaves a cell in the
// terminal's own colours.
#include <gtest/gtest.h>

#include <string>

#include "pty_session.hpp"
#include "terminal/frame_writer.hpp"
#include "terminal/traits.hpp"
#include "terminal_bytes.hpp"
#include "terminal_check.hpp"
#include "text/screen.hpp"

namespace {

using namespace console;
using testing_support::printable;
using testing_support::terminal_shows;
using testing_support::VirtualTerminal;

TEST(OwnBackground, AFrameAfterAClearWithNoColourSetNamesThePalette) {
    for (const char* term : {"screen", "vt100", "ansi"}) {
        SCOPED_TRACE(term);
        const TerminalTraits traits = traits_for(term, true, nullptr);
        ASSERT_FALSE(traits.erases_in_colour);
        FrameWriter writer(traits);
        writer.set_terminal_size(80, 25);
        VirtualTerminal shown(80, 25);
        // A program that never sets a colour: light grey on black. Its first frame, then
        // its own clear and a line, then a repaint in full as after a stop and a resume.
        Screen s;
        s.locate(3, 5);
        s.print("Disk Directory");
        std::string bytes;
        for (int step = 0; step < 3; ++step) {
            if (step == 1) {
                s.clear();
                s.locate(12, 10);
                s.print("after the clear");
            }
            if (step == 2) writer.invalidate();
            std::string frame;
            writer.frame(s, frame);
            shown.feed(frame);
            bytes += frame;
            // libvterm leaves a cell no colour was named for in its default (-1), as
            // these terminals do; an erase in a colour it would fill, which they would not.
            EXPECT_TRUE(terminal_shows(shown, s, writer, traits)) << "step " << step;
        }
        EXPECT_EQ(testing_support::erases_but_the_clear(bytes), 0) << printable(bytes);
    }
}

}  // namespace
