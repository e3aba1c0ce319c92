// The terminal traits read from the environment, which decide the glyphs and colours the
// frame writer uses, and whether a terminal is taken at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/traits.hpp"

namespace {

using namespace console;

// Checks the functions that judge a terminal from its locale settings, its TERM name and whether
// input and output are terminals. They take these values as arguments, so the tests pass plain
// strings and need not change the environment. A null pointer stands for a variable that is not
// set.
TEST(TerminalTraits, LocaleDecidesUtf8) {
    struct Case {
        const char *lc_all, *lc_ctype, *lang;
        bool utf8;
    };
    // The first value that is neither null nor empty decides, in the order LC_ALL, LC_CTYPE, LANG.
    // So "C" in LC_ALL overrules a UTF-8 LANG, while an empty LC_ALL lets fr_FR.UTF-8 in LC_CTYPE
    // decide.
    for (const Case& c : std::vector<Case>{{nullptr, nullptr, "en_US.UTF-8", true},
                                           {nullptr, nullptr, "C.utf8", true},
                                           {nullptr, nullptr, "de_DE.Utf-8", true},
                                           {"C", nullptr, "en_US.UTF-8", false},
                                           {"", "fr_FR.UTF-8", "C", true},
                                           {nullptr, "POSIX", "en_US.UTF-8", false},
                                           {nullptr, nullptr, "en_US.ISO-8859-1", false},
                                           {nullptr, nullptr, nullptr, false},
                                           {"", "", "", false}}) {
        // A null pointer is shown as a dash, because a std::string must not be built from one.
        SCOPED_TRACE(std::string(c.lc_all ? c.lc_all : "-") + "/" +
                     (c.lc_ctype ? c.lc_ctype : "-") + "/" + (c.lang ? c.lang : "-"));
        EXPECT_EQ(locale_is_utf8(c.lc_all, c.lc_ctype, c.lang), c.utf8);
    }
}

TEST(TerminalTraits, TermNamesTheEightColourTerminals) {
    for (const char* term : {"linux", "vt100", "vt102", "vt220", "ansi", "xterm-8color",
                             "xterm-color", "vt100-am", "cons25"})
        EXPECT_TRUE(term_has_eight_colours(term)) << term;
    // A shared beginning does not settle it: linux has eight colours but linux-16color does not.
    for (const char* term : {"xterm", "xterm-256color", "screen", "tmux-256color", "linux-16color",
                             "rxvt-unicode-256color", "xterm-direct", "foot", "alacritty"})
        EXPECT_FALSE(term_has_eight_colours(term)) << term;
}

TEST(TerminalTraits, TermNamesTheTerminalsThatRepeat) {
    // Letter case does not matter, as XTERM-16color shows; xterm-color is left out below although
    // it begins with xterm.
    for (const char* term : {"xterm", "xterm-256color", "xterm-direct", "XTERM-16color"})
        EXPECT_TRUE(term_has_repeat(term)) << term;
    for (const char* term : {"linux", "vt100", "vt220", "xterm-color", "screen", "tmux-256color",
                             "ansi", "foot", "unknown", ""})
        EXPECT_FALSE(term_has_repeat(term)) << term;
}

TEST(TerminalTraits, TermNamesTheTerminalsThatEraseToTheirOwnColour) {
    for (const char* term :
         {"screen", "screen-256color", "screen.xterm-256color", "vt100", "vt220", "ansi"})
        EXPECT_FALSE(term_erases_in_colour(term)) << term;
    // A name that is not recognised counts as erasing in colour.
    for (const char* term : {"xterm", "xterm-256color", "tmux-256color", "linux", "rxvt-unicode",
                             "foot", "alacritty", "unknown"})
        EXPECT_TRUE(term_erases_in_colour(term)) << term;
}

TEST(TerminalTraits, RefusesWithoutATerminalOrAKnownKind) {
    // A refusal is a message, searched here only for the word that names the obstacle, so its
    // wording may change around that word. An empty message means the terminal is accepted.
    EXPECT_NE(terminal_refusal(false, true, "xterm").find("input"), std::string::npos);
    EXPECT_NE(terminal_refusal(true, false, "xterm").find("output"), std::string::npos);
    EXPECT_NE(terminal_refusal(true, true, nullptr).find("TERM"), std::string::npos);
    EXPECT_NE(terminal_refusal(true, true, "").find("TERM"), std::string::npos);
    EXPECT_NE(terminal_refusal(true, true, "dumb").find("dumb"), std::string::npos);
    EXPECT_EQ(terminal_refusal(true, true, "xterm-256color"), "");
}

}  // namespace
