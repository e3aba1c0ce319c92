// See traits.hpp.
#include "terminal/traits.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

namespace console {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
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
    if (std::string_view(term) == "dumb")
        return "TERM is \"dumb\": this terminal cannot place the cursor or show colours";
    return {};
}

bool locale_is_utf8(const char* lc_all, const char* lc_ctype, const char* lang) {
    for (const char* value : {lc_all, lc_ctype, lang}) {
        if (!is_set(value)) continue;
        const std::string name = lower(value);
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
    return base.size() > 2 && base.starts_with("vt") &&
           std::isdigit(static_cast<unsigned char>(base[2]));
}

bool term_has_repeat(std::string_view term) {
    const std::string name = lower(term);
    // "xterm-color" names the old imitations of xterm, which lack it.
    return (name == "xterm" || name.starts_with("xterm-")) && name != "xterm-color";
}

bool term_erases_in_colour(std::string_view term) {
    const std::string name = lower(term);
    const bool screen =
        name == "screen" || name.starts_with("screen-") || name.starts_with("screen.");
    const bool dec = name.size() > 2 && name.starts_with("vt") &&
                     std::isdigit(static_cast<unsigned char>(name[2]));
    return !(screen || dec || name == "ansi");
}

TerminalTraits traits_from_environment() {
    TerminalTraits traits;
    traits.utf8 =
        locale_is_utf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
    const char* term = std::getenv("TERM");
    traits.eight_colours = term != nullptr && term_has_eight_colours(term);
    traits.repeat = term != nullptr && term_has_repeat(term);
    traits.erases_in_colour = term == nullptr || term_erases_in_colour(term);
    return traits;
}

}  // namespace console
