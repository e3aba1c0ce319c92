// The terminal traits read from the environment, which decide the glyphs and colours the
// frame writer uses, and whether a terminal is taken at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/traits.hpp"

namespace {

using namespace console;

TEST(TerminalTraits, LocaleDecidesUtf8) {
    // A null stands for a variable that is not set, an empty string for one set to nothing. Both
    // are passed over: the first of the three with a value decides alone, so LC_ALL "C" wins over
    // a UTF-8 LANG, while an empty LC_ALL lets LC_CTYPE "fr_FR.UTF-8" decide.
    struct Case {
        const char *lc_all, *lc_ctype, *lang;
        bool utf8;
    };
    for (const Case& c : std::vector<Case>{{nullptr, nullptr, "en_US.UTF-8", true},
                                           {nullptr, nullptr, "C.utf8", true},
                                           {nullptr, nullptr, "de_DE.Utf-8", true},
                                           {"C", nullptr, "en_US.UTF-8", false},
                                           {"", "fr_FR.UTF-8", "C", true},
                                           {nullptr, "POSIX", "en_US.UTF-8", false},
                                           {nullptr, nullptr, "en_US.ISO-8859-1", false},
                                           {nullptr, nullptr, nullptr, false},
                                           {"", "", "", false}}) {
        // Nulls are shown as "-" because a std::string must not be built from a null pointer. It
        // also keeps an unset variable apart from an empty one in the trace: "-/-/-" against "//".
        SCOPED_TRACE(std::string(c.lc_all ? c.lc_all : "-") + "/" +
                     (c.lc_ctype ? c.lc_ctype : "-") + "/" + (c.lang ? c.lang : "-"));
        EXPECT_EQ(locale_is_utf8(c.lc_all, c.lc_ctype, c.lang), c.utf8);
    }
}

TEST(TerminalTraits, TermNamesTheEightColourTerminals) {
    for (const char* term : {"linux", "vt100", "vt102", "vt220", "ansi", "xterm-8color",
                             "xterm-color", "vt100-am", "cons25"})
        EXPECT_TRUE(term_has_eight_colours(term)) << term;
    // A shared beginning is not enough: "linux" has eight colours and "linux-16color" has not,
    // while "vt100-am" counts like "vt100". A change to the matching has to keep both lists true.
    for (const char* term : {"xterm", "xterm-256color", "screen", "tmux-256color", "linux-16color",
                             "rxvt-unicode-256color", "xterm-direct", "foot", "alacritty"})
        EXPECT_FALSE(term_has_eight_colours(term)) << term;
}

// GNU screen and some editors' emulators answer to an xterm name without the repeat: only
// the terminal's own answer gives it.
TEST(TerminalTraits, NoNameGivesTheRepeat) {
    for (const char* term : {"xterm", "xterm-256color", "xterm-direct", "tmux-256color", "screen",
                             "linux", "vt100", "ansi", "foot"})
        EXPECT_FALSE(traits_for(term, true, nullptr).repeat) << term;
}

TEST(TerminalTraits, TermNamesTheTerminalsThatEraseToTheirOwnColour) {
    for (const char* term :
         {"screen", "screen-256color", "screen.xterm-256color", "vt100", "vt220", "ansi"})
        EXPECT_FALSE(term_erases_in_colour(term)) << term;
    // The last name, "unknown", pins the default: a name not recognised is taken to erase in
    // colour. "tmux-256color" belongs here too, apart from the screen names above.
    for (const char* term : {"xterm", "xterm-256color", "tmux-256color", "linux", "rxvt-unicode",
                             "foot", "alacritty", "unknown"})
        EXPECT_TRUE(term_erases_in_colour(term)) << term;
}

TEST(TerminalTraits, NamesAndNoColourGiveTheTraits) {
    // The second argument is the UTF-8 choice, made apart from the name; given false, it must come
    // out as utf8 false.
    const TerminalTraits ansi = traits_for("ansi", false, nullptr);
    EXPECT_TRUE(ansi.last_cell_scrolls);
    EXPECT_TRUE(ansi.eight_colours);
    EXPECT_FALSE(ansi.erases_in_colour);
    EXPECT_FALSE(ansi.utf8);
    for (const char* term : {"xterm-256color", "vt100", "linux", "screen", "tmux-256color"})
        EXPECT_FALSE(traits_for(term, true, nullptr).last_cell_scrolls) << term;
    // Not the same set as the eight-colour names: vt100, vt220 and ansi have eight colours too,
    // yet must leave normal_intensity off.
    for (const char* term : {"linux", "xterm-color", "xterm-8color", "cons25"})
        EXPECT_TRUE(traits_for(term, true, nullptr).normal_intensity) << term;
    for (const char* term : {"vt100", "vt220", "ansi", "xterm-256color"})
        EXPECT_FALSE(traits_for(term, true, nullptr).normal_intensity) << term;
    // NO_COLOR: any value but an empty one.
    EXPECT_TRUE(traits_for("xterm", true, "1").monochrome);
    EXPECT_TRUE(traits_for("xterm", true, "no").monochrome);
    EXPECT_FALSE(traits_for("xterm", true, "").monochrome);
    EXPECT_FALSE(traits_for("xterm", true, nullptr).monochrome);
}

// The terminal's own answers decide the repeat and colour erases, whatever TERM said: a
// terminal of another kind under an xterm name, or the same under a name that says less.
TEST(TerminalTraits, AnswersOverruleTheName) {
    struct Case {
        const char* name;
        const char* term;
        // The three answers as raw bytes, with an empty string for one that did not come.
        const char *version, *secondary, *primary;
        bool repeat, erases_in_colour;
    };
    // Answers can change a trait either way. Under "screen", which by name does not erase in
    // colour, a secondary answer starting with 84 turns it on; under "xterm-256color", one
    // starting with 83 turns it off. With only a primary answer, the linux row keeps colour erases
    // and the last row loses them.
    const Case cases[] = {
        {"xterm", "xterm-256color", "\x1bP>|XTerm(388)\x1b\\", "\x1b[>41;388;0c", "\x1b[?64;1;2c",
         true, true},
        {"tmux", "tmux-256color", "\x1bP>|tmux 3.3a\x1b\\", "\x1b[>84;0;0c", "\x1b[?1;2c", true,
         true},
        {"an older tmux, by its kind", "screen", "", "\x1b[>84;0;0c", "\x1b[?1;2c", true, true},
        {"GNU screen under an xterm name", "xterm-256color", "", "\x1b[>83;40800;0c", "\x1b[?1;2c",
         false, false},
        {"another terminal with a version", "xterm-256color", "\x1bP>|foot(1.16)\x1b\\",
         "\x1b[>1;11600;0c", "\x1b[?62;4c", false, true},
        {"libvterm, VTE and the like", "xterm-256color", "", "\x1b[>0;100;0c", "\x1b[?1;2c", false,
         true},
        {"the linux console", "linux", "", "", "\x1b[?6c", false, true},
        {"a terminal that says no more than the primary", "xterm-256color", "", "", "\x1b[?1;2c",
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The traits by name alone are the starting point handed to traits_from_answers, and the
        // measure for what the answers must leave as it was.
        const TerminalTraits named = traits_for(c.term, true, nullptr);
        const TerminalTraits t = traits_from_answers(named, c.version, c.secondary, c.primary);
        EXPECT_EQ(t.repeat, c.repeat);
        EXPECT_EQ(t.erases_in_colour, c.erases_in_colour);
        // Colour count and UTF-8 come from the name and the locale, so no answer in the table may
        // alter them.
        EXPECT_EQ(t.eight_colours, named.eight_colours);
        EXPECT_EQ(t.utf8, named.utf8);
    }
}

TEST(TerminalTraits, RefusesWithoutATerminalOrAKnownKind) {
    // A refusal is a text for the user, and these checks look only for the word that tells the
    // cause, so the wording around it can change.
    EXPECT_NE(terminal_refusal(false, true, "xterm").find("input"), std::string::npos);
    EXPECT_NE(terminal_refusal(true, false, "xterm").find("output"), std::string::npos);
    EXPECT_NE(terminal_refusal(true, true, nullptr).find("TERM"), std::string::npos);
    EXPECT_NE(terminal_refusal(true, true, "").find("TERM"), std::string::npos);
    EXPECT_NE(terminal_refusal(true, true, "dumb").find("dumb"), std::string::npos);
    // An empty text means the terminal is taken, so a refusal must never be empty.
    EXPECT_EQ(terminal_refusal(true, true, "xterm-256color"), "");
}

}  // namespace
