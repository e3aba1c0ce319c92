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
#include "terminal_bytes.hpp"
#include "terminal_check.hpp"
#include "text/screen.hpp"

namespace {

using console::FrameWriter;
using console::Screen;
using console::TerminalTraits;
using testing_support::erases_but_the_clear;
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

// Follows the cursor through the bytes the writer sends (its own small set of sequences)
// and tells whether a character was written into the terminal's last cell.
class LastCellWatch {
  public:
    LastCellWatch(int columns, int rows) : columns_(columns), rows_(rows) {}
    void resize(int columns, int rows) {
        columns_ = columns;
        rows_ = rows;
    }

    bool feed(std::string_view bytes) {
        bool hit = false;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            if (b == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
                std::size_t end = i + 2;
                while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E))
                    ++end;
                if (end == bytes.size()) break;
                control(bytes.substr(i + 2, end - i - 2), bytes[end], hit);
                i = end;
            } else if (b == 0x1b) {
                ++i;
            } else if (b == '\r') {
                column_ = 1;
                pending_ = false;
            } else if (b == '\n') {
                row_ = std::min(row_ + 1, rows_);
                pending_ = false;
            } else if (b == '\b') {
                column_ = std::max(1, column_ - 1);
                pending_ = false;
            } else if (b >= 0x20 && (b < 0x80 || b >= 0xC0)) {
                glyph(hit);
            }
        }
        return hit;
    }

  private:
    void glyph(bool& hit) {
        if (pending_) {
            column_ = 1;
            row_ = std::min(row_ + 1, rows_);
            pending_ = false;
        }
        if (row_ == rows_ && column_ == columns_) hit = true;
        if (column_ == columns_)
            pending_ = true;
        else
            ++column_;
    }

    void control(std::string_view params, char final, bool& hit) {
        std::vector<int> n;
        int value = -1;
        for (char c : std::string(params) + ";") {
            if (c == ';') {
                n.push_back(value);
                value = -1;
            } else if (c >= '0' && c <= '9') {
                value = (value < 0 ? 0 : value) * 10 + (c - '0');
            }
        }
        auto arg = [&](std::size_t k) { return k < n.size() && n[k] > 0 ? n[k] : 1; };
        if (!params.empty() && (params[0] == '?' || params[0] == '>')) return;
        switch (final) {
            case 'H':
                row_ = arg(0);
                column_ = arg(1);
                break;
            case 'A':
                row_ = std::max(1, row_ - arg(0));
                break;
            case 'B':
                row_ = std::min(rows_, row_ + arg(0));
                break;
            case 'C':
                column_ = std::min(columns_, column_ + arg(0));
                break;
            case 'D':
                column_ = std::max(1, column_ - arg(0));
                break;
            case 'b':
                for (int k = 0; k < arg(0); ++k)
                    glyph(hit);
                return;
            default:
                return;
        }
        pending_ = false;
    }

    int columns_, rows_;
    int row_ = 1;
    int column_ = 1;
    bool pending_ = false;
};

// Every family the programs know, by its name, in a UTF-8 locale and outside one, and
// without colour.
std::vector<TerminalTraits> every_family() {
    std::vector<TerminalTraits> kinds;
    for (const char* term :
         {"xterm-256color", "screen-256color", "tmux-256color", "linux", "vt100", "vt220", "ansi"})
        for (bool utf8 : {true, false})
            kinds.push_back(console::traits_for(term, utf8, nullptr));
    kinds.push_back(console::traits_for("xterm-256color", true, "1"));
    kinds.push_back(console::traits_for("vt100", false, "1"));
    return kinds;
}

TEST(FrameDiffs, CellsAndCursorMatchModelOnRandomScreens) {
    // As wide as the screen and taller: no margin at the sides, one below.
    const std::vector<Terminal> sizes = {{80, 25}, {40, 25}, {80, 24}, {100, 30}, {81, 26},
                                         {40, 24}, {80, 23}, {45, 20}, {80, 30},  {40, 27}};
    // By name, then every trait on and off: utf8, eight_colours, repeat, erases_in_colour.
    std::vector<TerminalTraits> kinds = every_family();
    for (const TerminalTraits& t :
         {TerminalTraits{true, false, true, true}, TerminalTraits{false, true, false, true},
          TerminalTraits{true, true, true, true}, TerminalTraits{true, false, true, false}})
        kinds.push_back(t);
    Scribbler scribble(20240611);
    const int sequences = static_cast<int>(sizes.size() * kinds.size()) * 3;
    for (int sequence = 0; sequence < sequences; ++sequence) {
        Terminal size = sizes[static_cast<std::size_t>(sequence) % sizes.size()];
        const TerminalTraits traits =
            kinds[static_cast<std::size_t>(sequence / sizes.size()) % kinds.size()];
        FrameWriter writer(traits);
        writer.set_terminal_size(size.columns, size.rows);
        VirtualTerminal term(size.columns, size.rows);
        LastCellWatch watch(size.columns, size.rows);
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
                watch.resize(size.columns, size.rows);
            }
            scribble.step(screen);
            std::string bytes;
            writer.frame(screen, bytes);
            // The terminal clears in its default colours, which show where the writer left a
            // cell to an erase; so no erase but that clear may come at all.
            if (!traits.erases_in_colour && !traits.monochrome) {
                EXPECT_EQ(erases_but_the_clear(bytes), 0) << printable(bytes);
            }
            if (traits.last_cell_scrolls) {
                EXPECT_FALSE(watch.feed(bytes)) << "the last cell written: " << printable(bytes);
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

// Stands for a terminal that lacks what an xterm name promises, as GNU screen run under
// one by default is: a repeat is lost, and an erase fills with the terminal's own
// background whatever colour is in effect.
class WithoutRepeatOrColourErase {
  public:
    std::string operator()(std::string_view bytes) {
        std::string out;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] != '\x1b' || i + 1 >= bytes.size() || bytes[i + 1] != '[') {
                out += bytes[i];
                continue;
            }
            std::size_t end = i + 2;
            while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E))
                ++end;
            const std::string_view sequence = bytes.substr(i, end - i + 1);
            const std::string_view params = bytes.substr(i + 2, end - i - 2);
            const char final = end < bytes.size() ? bytes[end] : 0;
            if (final == 'm') follow_background(params);
            if (final == 'b' && params.find_first_not_of("0123456789") == std::string::npos) {
                // dropped
            } else if ((final == 'X' || final == 'K' || final == 'J') &&
                       params.find('?') == std::string::npos) {
                out += "\x1b[49m";
                out += sequence;
                out += "\x1b[" + background_ + "m";
            } else {
                out += sequence;
            }
            i = end;
        }
        return out;
    }

  private:
    void follow_background(std::string_view params) {
        std::string p;
        for (char c : std::string(params) + ";") {
            if (c != ';') {
                p += c;
                continue;
            }
            const int code = p.empty() ? 0 : std::stoi(p);
            if (code == 0 || code == 49) background_ = "49";
            if ((code >= 40 && code <= 47) || (code >= 100 && code <= 107)) background_ = p;
            p.clear();
        }
    }
    std::string background_ = "49";
};

// The same random walk on a terminal named xterm that has neither, as it answers: after
// the answers (GNU screen's, or none but the primary one) every cell is right.
TEST(FrameDiffs, RightOnceTheTerminalHasAnswered) {
    struct Answers {
        const char* name;
        const char* secondary;
    };
    const Answers answers[] = {{"GNU screen's answer", "\x1b[>83;40800;0c"},
                               {"no answer but the primary", ""}};
    Scribbler scribble(20251225);
    for (const Answers& a : answers) {
        for (bool utf8 : {true, false}) {
            for (int sequence = 0; sequence < 30; ++sequence) {
                const TerminalTraits named = console::traits_for("xterm-256color", utf8, nullptr);
                FrameWriter writer(named);
                const int columns = sequence % 2 ? 80 : 100;
                writer.set_terminal_size(columns, 25);
                VirtualTerminal term(columns, 25);
                WithoutRepeatOrColourErase filter;
                Screen screen;
                for (int frame = 0; frame < 8; ++frame) {
                    SCOPED_TRACE(std::string(a.name) + (utf8 ? ", UTF-8" : ", ASCII") +
                                 ", sequence " + std::to_string(sequence) + ", frame " +
                                 std::to_string(frame));
                    // The answers come while the first frames are on their way.
                    const int answered_at = sequence % 3;
                    if (frame == answered_at)
                        writer.set_traits(
                            console::traits_from_answers(named, "", a.secondary, "\x1b[?1;2c"));
                    scribble.step(screen);
                    std::string bytes;
                    writer.frame(screen, bytes);
                    term.feed(filter(bytes));
                    if (frame >= answered_at) {
                        ASSERT_TRUE(terminal_shows(term, screen, writer, writer.traits()))
                            << printable(bytes);
                    }
                }
            }
        }
    }
}

}  // namespace
