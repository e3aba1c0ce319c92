// The five-line frame with one title line that both programs draw.
#pragma once

#include <string_view>

#include "services/console.hpp"

namespace console {

// A blank, ║, 36 characters of title text with its own blanks, ║: 39 bytes.
using BannerTitle = std::string_view;

enum class ColourMode {
    own_colours,      // yellow frame, foreground 7 after it
    current_colours,  // the frame takes the current colour, which stays
};
inline constexpr ColourMode own_colours = ColourMode::own_colours;
inline constexpr ColourMode current_colours = ColourMode::current_colours;

// Prints the frame at the cursor, which is in column 1: top, side, title, side and
// bottom line, each ended, so the cursor ends in column 1 below the frame.
void draw_banner(Console& con, BannerTitle title, ColourMode colour_mode);

}  // namespace console
