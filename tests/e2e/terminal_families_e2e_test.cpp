// The terminal families that TERM and the locale name, end to end: the built program in a
// pseudo-terminal with that TERM, read through libvterm, must show every cell of its
// screens (glyphs, colours, the margin around them, below the screen too) and send only
// what that family carries out as meant.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "disk_menu.hpp"
#include "program_flow.hpp"
#include "pty_session.hpp"
#include "terminal/frame_writer.hpp"
#include "terminal/traits.hpp"
#include "terminal_bytes.hpp"
#include "terminal_check.hpp"

namespace {

using namespace testing_support;
using console::TerminalTraits;

struct Family {
    const char* term;
    const char* lang;
    int columns, rows;
    // What the family is known to do: utf8, eight colours, repeat, erases in colour.
    TerminalTraits traits;
};

void PrintTo(const Family& f, std::ostream* out) {
    *out << f.term << " " << f.lang << " " << f.columns << "x" << f.rows;
}

const Family families[] = {
    // An xterm name is no promise of the repeat: GNU screen and others answer to it.
    {"xterm-256color", "C.UTF-8", 80, 30, {true, false, false, true}},
    {"xterm-256color", "C", 80, 25, {false, false, false, true}},
    {"screen", "C.UTF-8", 80, 30, {true, false, false, false}},
    {"screen-256color", "C.UTF-8", 100, 25, {true, false, false, false}},
    {"tmux-256color", "C.UTF-8", 80, 27, {true, false, false, true}},
    {"vt100", "C", 80, 30, {false, true, false, false}},
    {"vt220", "C.UTF-8", 80, 26, {true, true, false, false}},
    {"ansi", "C", 90, 30, {false, true, false, false}},
    {"linux", "C.UTF-8", 80, 30, {true, true, false, true}},
};

// The menu, the erase command's question, the menu again: as the model draws them.
struct Step {
    std::string keys;
    std::string shown;  // on the screen when the step is done
};

class TerminalFamilies : public ::testing::TestWithParam<Family> {};

TEST_P(TerminalFamilies, EveryCellAndOnlyWhatTheFamilyCarriesOut) {
    const Family& f = GetParam();
    const std::vector<Step> steps = {{"", "Q  - Quit - Load systems menu"},
                                     {"e", "File name:"},
                                     {"\x1b", "Q  - Quit - Load systems menu"}};
    std::vector<console::Screen> model;
    {
        ProgramFlow flow;
        flow.run_diskcmd(keys({"e", escape}));
        model = {flow.frame(0), flow.frame(1), flow.last_frame()};
        ASSERT_TRUE(flow.at_menu());
    }
    {
        PtyOptions options;
        options.columns = f.columns;
        options.rows = f.rows;
        options.env = {{"TERM", f.term}, {"LANG", f.lang}};
        // Silent, so that TERM alone says what the terminal can do.
        options.answers = false;
        PtySession session(TARNWICK_BIN_DIR "/vorminex", options);
        console::FrameWriter writer(f.traits);
        writer.set_terminal_size(f.columns, f.rows);
        for (std::size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            session.send(steps[i].keys);
            // The glyphs differ outside UTF-8: only the words are waited for.
            ASSERT_TRUE(session.wait_for_text(steps[i].shown) && session.settle())
                << session.screen_text();
            EXPECT_TRUE(terminal_shows(session.term(), model[i], writer, f.traits));
        }
        const std::string& bytes = session.output();
        EXPECT_EQ(bytes.find("\x1b[5n"), std::string::npos)
            << "a terminal that has answered nothing is asked nothing, and never waited for";
        if (!f.traits.erases_in_colour) {
            EXPECT_EQ(erases_but_the_clear(bytes), 0) << printable(bytes);
        }
        if (!f.traits.repeat) {
            EXPECT_EQ(repeats(bytes), 0) << printable(bytes);
        }
        if (f.traits.eight_colours) {
            EXPECT_EQ(bright_colour_codes(bytes), 0) << printable(bytes);
        }
        if (!f.traits.utf8) {
            for (char b : bytes)
                ASSERT_LT(static_cast<unsigned char>(b), 0x80) << printable(bytes);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Term, TerminalFamilies, ::testing::ValuesIn(families),
                         [](const auto& test) {
                             std::string name = test.param.term;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name + "_" + std::to_string(test.param.columns) + "x" +
                                    std::to_string(test.param.rows);
                         });

}  // namespace
