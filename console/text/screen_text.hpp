// The screen model as text, for tests, pictures and reports: rows as UTF-8 with their
// trailing blanks cut.
#pragma once

#include <string>

#include "text/screen.hpp"

namespace console {

// One row as UTF-8, trailing blanks cut.
std::string row_utf8(const Screen& screen, int row);
// The 25 rows, each as row_utf8 gives it, joined by newlines.
std::string screen_text(const Screen& screen);

}  // namespace console
