// See screen_text.hpp.
#include "text/screen_text.hpp"

#include "text/cp437.hpp"

namespace console {

// Turns code page bytes into UTF-8 before cutting trailing blanks; a blank byte is never part of a
// longer UTF-8 character, so no glyph is split.
std::string row_utf8(const Screen& screen, int row) {
    std::string text = cp437_to_utf8(screen.row_text(row));
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string screen_text(const Screen& screen) {
    std::string out;
    for (int r = 1; r <= Screen::rows; ++r) {
        out += row_utf8(screen, r);
        if (r < Screen::rows) out += '\n';
    }
    return out;
}

}  // namespace console
