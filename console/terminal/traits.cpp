// See traits.hpp.
#include "terminal/traits.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace console {
namespace {

// Terminal and locale names are ASCII: the C library's classification, which goes by the
// locale, would cost every start two more calls into it and a page of its tables.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return out;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_set(const char* value) {
    return value != nullptr && *value != '\0';
}

}  // namespace

std::string terminal_refusal(bool input_is_terminal, bool output_is_terminal, const char* term) {
    if (!input_is_terminal && !output_is_terminal)
        return "needs a terminal: standard input and output are not one";
    if (!input_is_terminal) return "needs a terminal: standard input is not one";
    if (!output_is_terminal) return "needs a terminal: standard output is not one";
    if (!is_set(term)) return "TERM is not set, so the kind of terminal is unknown";
    // This match is case-sensitive, unlike the term_ predicates. The test above has already ruled
    // out null, which a string_view cannot be built from.
    if (std::string_view(term) == "dumb")
        return "TERM is \"dumb\": this terminal cannot place the cursor or show colours";
    return {};
}

bool locale_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang) {
    for (const char* value : {lc_all, lc_ctype, lang}) {
        if (!is_set(value)) continue;
        const std::string name = lower(value);
        // The first variable that is set decides alone: LC_ALL=C with LANG=en_US.UTF-8 gives
        // false, because LANG is not reached.
        return name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
    }
    return false;
}

bool term_has_eight_colours(std::string_view term) {
    const std::string name = lower(term);
    // A name that states its colours decides: xterm-16color, linux-16color, *-256color.
    for (std::string_view more : {"16colo", "88colo", "256colo", "direct", "truecolo"})
        if (name.find(more) != std::string::npos) return false;
    if (name.find("8colo") != std::string::npos) return true;
    const std::string base = name.substr(0, name.find('-'));
    // The text-mode consoles and the DEC family, whose colours (if any) are the 8 of
    // ECMA-48: bright forms are drawn bold there.
    constexpr std::array<std::string_view, 6> known = {"linux",  "ansi", "cons25",
                                                       "pcansi", "sun",  "wsvt25"};
    if (std::find(known.begin(), known.end(), base) != known.end()) return true;
    if (name == "xterm-color") return true;
    return base.size() > 2 && base.starts_with("vt") && is_digit(base[2]);
}

bool term_erases_in_colour(std::string_view term) {
    const std::string name = lower(term);
    const bool screen =
        name == "screen" || name.starts_with("screen-") || name.starts_with("screen.");
    const bool dec = name.size() > 2 && name.starts_with("vt") && is_digit(name[2]);
    return !(screen || dec || name == "ansi");
}

// Narrower than term_has_eight_colours: "vt100" and "ansi" pass there but give false here, so bold
// has to be ended by a reset on them.
bool term_knows_normal_intensity(std::string_view term) {
    const std::string name = lower(term);
    const std::string base = name.substr(0, name.find('-'));
    return base == "linux" || base == "cons25" || name == "xterm-color" ||
           (base == "xterm" && name.find("8colo") != std::string::npos);
}

bool term_scrolls_at_last_cell(std::string_view term) {
    return lower(term) == "ansi";
}

TerminalTraits traits_for(const char* term, bool utf8, const char* no_color) {
    TerminalTraits traits;
    traits.utf8 = utf8;
    traits.eight_colours = term != nullptr && term_has_eight_colours(term);
    traits.erases_in_colour = term == nullptr || term_erases_in_colour(term);
    traits.last_cell_scrolls = term != nullptr && term_scrolls_at_last_cell(term);
    traits.monochrome = is_set(no_color);
    traits.normal_intensity = term != nullptr && term_knows_normal_intensity(term);
    return traits;
}

TerminalTraits traits_from_environment() {
    return traits_for(
        std::getenv("TERM"),
        locale_is_utf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")),
        std::getenv("NO_COLOR"));
}

namespace {

// The first number of an answer after its introducer, or -1.
int first_number(std::string_view answer, std::string_view introducer) {
    if (!answer.starts_with(introducer)) return -1;
    // Starting at -1 tells "no digits" from a real 0: "84;0;0c" after the introducer gives 84, and
    // ";0c" gives -1.
    int value = -1;
    for (char c : answer.substr(introducer.size())) {
        if (c < '0' || c > '9') break;
        // The cap holds on each step, so the next product is at most 1000009 and a long run of
        // digits cannot overflow int.
        value = std::min((value < 0 ? 0 : value) * 10 + (c - '0'), 100000);
    }
    return value;
}

// Secondary device attributes: GNU screen says 83 ('S'), tmux 84 ('T').
constexpr int screen_kind = 83;
constexpr int tmux_kind = 84;
// Primary device attributes of the linux console: "VT102".
constexpr std::string_view linux_console = "\x1b[?6c";

}  // namespace

TerminalTraits traits_from_answers(TerminalTraits named, std::string_view version,
                                   std::string_view secondary, std::string_view primary) {
    TerminalTraits t = named;
    constexpr std::string_view version_introducer = "\x1bP>|";
    if (version.starts_with(version_introducer)) {
        const std::string_view name = version.substr(version_introducer.size());
        // A version answer outranks the name: a terminal that called itself xterm in TERM but
        // answers with another program's name loses repeat.
        t.repeat = name.starts_with("XTerm(") || name.starts_with("tmux ");
        t.erases_in_colour = true;
        return t;
    }
    const int kind = first_number(secondary, "\x1b[>");
    if (kind >= 0) {
        // 84 sets both traits, 83 clears both, and any other number clears repeat but keeps colour
        // erasing.
        t.repeat = kind == tmux_kind;
        t.erases_in_colour = kind != screen_kind;
        return t;
    }
    // Reached with neither a version nor a usable secondary answer. An empty primary also ends
    // with both traits false, whatever TERM promised.
    t.repeat = false;
    t.erases_in_colour = primary == linux_console;
    return t;
}

}  // namespace console
