// What the environment says about the terminal: whether it can be used at all, whether
// it shows UTF-8, whether it has only 8 colours and whether it erases in the colour in
// effect; and what its own answers add (the repeat, which no name promises). Pure
// functions of the strings, so every decision is tested without touching the process
// environment.
#pragma once

#include <string>
#include <string_view>

namespace console {

struct TerminalTraits {
    bool utf8 = true;            // glyphs as Unicode; otherwise ASCII stand-ins
    bool eight_colours = false;  // bright colours as bold; otherwise SGR 90-97 / 100-107
    // REP (CSI n b) repeats the one-byte character just written: only where the terminal
    // has said who it is, never by its name.
    bool repeat = false;
    // Erasing fills with the background in effect; otherwise with the terminal's own
    // default, so every blank is written in its colour instead.
    bool erases_in_colour = true;
    // Writing the last cell of the last row scrolls at once (automatic margins without
    // the delayed wrap, as `ansi` describes), so it is never written there.
    bool last_cell_scrolls = false;
    // No colours at all (NO_COLOR): plain, intense and reverse video only.
    bool monochrome = false;
    // SGR 22 ends bold alone (the linux console and the emulators of 8 colours do; the
    // VT100 and ANSI.SYS do not, where only a reset ends it).
    bool normal_intensity = false;
};

// Why the terminal cannot be used, or "" when it can. `term` is null when TERM is unset.
std::string terminal_refusal(bool input_is_terminal, bool output_is_terminal, const char* term);

// UTF-8 when the first of LC_ALL, LC_CTYPE and LANG that is set and not empty names
// UTF-8 (in any case, with or without the dash). Null stands for an unset variable.
bool locale_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang);

// True for the terminals known to show only the 8 base colours.
bool term_has_eight_colours(std::string_view term);

// False for the terminals known to erase to their default background whatever colour
// is in effect: the screen family and the DEC family.
bool term_erases_in_colour(std::string_view term);

// True for the terminals of 8 colours known to take SGR 22 (normal intensity): the linux
// and BSD consoles and the xterm imitations of 8 colours.
bool term_knows_normal_intensity(std::string_view term);

// True for the terminals whose automatic margins wrap at once, without the delayed wrap:
// writing their last cell scrolls (`ansi`).
bool term_scrolls_at_last_cell(std::string_view term);

// The traits a terminal named `term` (null: unset) is taken to have, in a UTF-8 locale or
// not, with NO_COLOR's value (null: unset; any non-empty value asks for no colour). No
// repeat: terminals that answer to an xterm name without having it would lose it.
TerminalTraits traits_for(const char* term, bool utf8, const char* no_color);

// The traits from the process environment.
TerminalTraits traits_from_environment();

// The requests sent with the first frame, answered without waiting: the terminal's
// version (XTVERSION), its secondary and then its primary device attributes. Every
// terminal of the VT100 line answers the last, so its answer ends the others.
inline constexpr std::string_view terminal_requests = "\x1b[>q\x1b[>c\x1b[c";

// What the terminal's answers show, over what its name said (`named`): the repeat only
// where it has said it is xterm or tmux; colour erases only where it is a terminal that
// erases in the colour in effect (not GNU screen, whose default is the terminal's own
// background; not a terminal that answers no more than the primary request, but the
// linux console). `version`, `secondary` and `primary` are the answers as sent, or empty.
TerminalTraits traits_from_answers(TerminalTraits named, std::string_view version,
                                   std::string_view secondary, std::string_view primary);

}  // namespace console
