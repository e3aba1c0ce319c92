// Host text made fit to show: what a host name or path may hold that a terminal would
// take as a command rather than as text. The format stand-in prints through it, and the
// listing shows names by the same rule, so no host name reaches a terminal raw.
#pragma once

#include <string>
#include <string_view>

namespace console {

// True for a character a terminal acts on instead of showing: C0 controls (ESC among
// them), DEL and the C1 controls U+0080 to U+009F.
constexpr bool is_control_character(char32_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0);
}

// `host` (UTF-8 as the host stores it, or not) with every control character and every
// byte that is not part of a well-formed UTF-8 character shown as `?`. The rest is kept
// as it is, so the result is well-formed UTF-8 holding no control character: an escape
// sequence shows as `?` and its harmless tail.
std::string printable(std::string_view host);

}  // namespace console
