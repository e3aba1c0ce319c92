// The frame writer's diffs proved by a terminal: random screen sequences (text, runs of
// one character, blanks in other colours, clears, scrolls, both widths, the last column,
// terminals of 25 rows and fewer, other sizes mid-way) are drawn frame by frame into
// libvterm, and after every frame each cell and the cursor must be what the screen model
// holds. Bytes are held to a budget instead of exact strings, so a cheaper encoding
// passes and a wrong cell never does. Fixed seed.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pty_session.hpp"
#include "terminal/frame_writer.hpp"
#include "terminal_check.hpp"
#include "text/screen.hpp"

namespace {

using console::FrameWriter;
using console::Screen;
using console::TerminalTraits;
using testing_support::printable;
using testing_support::terminal_shows;
using testing_support::VirtualTerminal;

class Scribbler {
  public:
    explicit Scribbler(unsigned seed) : rng_(seed) {}

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
    bool chance(int percent) { return pick(1, 100) <= percent; }

    // A handful of the things programs do to a screen between two frames.
    void step(Screen& s) {
        for (int n = pick(1, 10); n > 0; --n) {
            switch (pick(0, 11)) {
                case 0:
                    if (chance(20)) s.set_width(chance(50) ? 40 : 80);
                    if (chance(30)) s.clear();
                    break;
                case 1:
                    s.set_colour(pick(0, 15), chance(60) ? 0 : pick(0, 15),
                                 chance(10) ? pick(0, 15) : -1);
                    break;
                case 2:
                case 3:
                    s.locate(pick(1, Screen::rows), pick(1, s.width()));
                    s.print(text(pick(1, 30)));
                    break;
                case 4:  // a run of one character, as a frame's line
                    s.locate(pick(1, Screen::rows), pick(1, s.width()));
                    s.print(std::string(static_cast<std::size_t>(pick(2, 60)),
                                        chance(50) ? '\xCD' : static_cast<char>(pick(33, 126))));
                    break;
                case 5:  // blanks in another background, into the row or to its end
                    s.set_colour(-1, pick(0, 15), -1);
                    s.locate(pick(1, Screen::rows), pick(1, s.width()));
                    s.print(std::string(static_cast<std::size_t>(pick(1, 80)), ' '));
                    break;
                case 6:
                    for (int k = pick(1, 30); k > 0; --k)
                        s.end_line();
                    break;
                case 7:  // the last column, where the cursor moves on by itself
                    s.locate(pick(1, Screen::rows), s.width());
                    s.print(text(pick(1, 3)));
                    break;
                case 8:
                    s.set_cursor_visible(chance(50));
                    break;
                case 9:  // rows of text ended one by one, as a listing writes them
                    for (int k = pick(1, 8); k > 0; --k) {
                        s.print(text(pick(0, s.width() - 1)));
                        s.end_line();
                    }
                    break;
                case 10:
                    s.locate(pick(1, Screen::rows), pick(1, s.width()));
                    break;
                default:
                    s.print(text(pick(1, 5)));
                    break;
            }
        }
    }

  private:
    std::string text(int length) {
        std::string t;
        for (int i = 0; i < length; ++i) {
            const int kind = pick(0, 9);
            if (kind < 5)
                t += static_cast<char>(pick('a', 'z'));
            else if (kind < 8)
                t += ' ';
            else
                t += static_cast<char>(pick(0, 255));
        }
        return t;
    }

    std::mt19937 rng_;
};

struct Terminal {
    int columns, rows;
};

// Control sequences in `bytes` that erase (EL, ED, ECH), the clear in plain attributes
// ("\x1b[0m\x1b[2J") left out.
int erases_but_the_clear(std::string_view bytes) {
    int erases = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] != '\x1b' || bytes[i + 1] != '[') continue;
        std::size_t end = i + 2;
        while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E))
            ++end;
        if (end == bytes.size()) break;
        const char final = bytes[end];
        const bool clear = bytes.substr(i, end - i + 1) == "\x1b[2J" && i >= 4 &&
                           bytes.substr(i - 4, 4) == "\x1b[0m";
        if ((final == 'J' && !clear) || final == 'K' || final == 'X') ++erases;
        i = end;
    }
    return erases;
}

TEST(FrameDiffs, CellsAndCursorMatchModelOnRandomScreens) {
    // As wide as the screen and taller: no margin at the sides, one below.
    const std::vector<Terminal> sizes = {{80, 25}, {40, 25}, {80, 24}, {100, 30}, {81, 26},
                                         {40, 24}, {80, 23}, {45, 20}, {80, 30},  {40, 27}};
    // utf8, eight_colours, repeat, erases_in_colour
    const std::vector<TerminalTraits> kinds = {
        {true, false, true, true}, {true, false, false, true}, {false, true, false, true},
        {true, true, true, true},  {true, false, true, false}, {false, true, false, false}};
    Scribbler scribble(20240611);
    for (int sequence = 0; sequence < 300; ++sequence) {
        Terminal size = sizes[static_cast<std::size_t>(sequence) % sizes.size()];
        const TerminalTraits traits =
            kinds[static_cast<std::size_t>(sequence / sizes.size()) % kinds.size()];
        FrameWriter writer(traits);
        writer.set_terminal_size(size.columns, size.rows);
        VirtualTerminal term(size.columns, size.rows);
        Screen screen;
        if (scribble.chance(50)) screen.set_width(80);
        for (int frame = 0; frame < 8; ++frame) {
            SCOPED_TRACE("sequence " + std::to_string(sequence) + ", frame " +
                         std::to_string(frame) + ", terminal " + std::to_string(size.columns) +
                         "x" + std::to_string(size.rows));
            if (frame == 5 && scribble.chance(30)) {
                size = sizes[static_cast<std::size_t>(
                    scribble.pick(0, static_cast<int>(sizes.size()) - 1))];
                writer.set_terminal_size(size.columns, size.rows);
                term.resize(size.columns, size.rows);
            }
            scribble.step(screen);
            std::string bytes;
            writer.frame(screen, bytes);
            // The terminal clears in its default colours, which show where the writer left a
            // cell to an erase; so no erase but that clear may come at all.
            if (!traits.erases_in_colour) {
                EXPECT_EQ(erases_but_the_clear(bytes), 0) << printable(bytes);
            }
            term.feed(bytes);
            ASSERT_TRUE(terminal_shows(term, screen, writer, traits))
                << "after " << bytes.size() << " bytes: " << printable(bytes);
            // Never dearer than painting the whole screen afresh, beyond the bytes a
            // short diff spends before a repaint is worth trying.
            FrameWriter fresh(traits);
            fresh.set_terminal_size(size.columns, size.rows);
            std::string full;
            fresh.frame(screen, full);
            EXPECT_LE(bytes.size(), std::max<std::size_t>(full.size(), 64) + 8);
            std::string again;
            writer.frame(screen, again);
            EXPECT_EQ(again, "") << "an unchanged screen sends nothing";
        }
    }
}

}  // namespace
