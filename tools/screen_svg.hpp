// Pictures of the screen model as SVG, for the README: one fixed-size cell per screen
// cell, code page 437 glyphs as Unicode, the 16 colours of the PC palette.
#pragma once

#include <string>

#include "text/screen.hpp"

namespace tools {

// The whole screen, framed by a margin in its border colour.
std::string screen_svg(const console::Screen& screen);

}  // namespace tools
