// How wide a text prints: its longest line, in bytes (the texts measured are ASCII).
#pragma once

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string>

namespace testing_support {

inline std::size_t widest_line(const std::string& text) {
    std::istringstream lines(text);
    std::size_t widest = 0;
    for (std::string line; std::getline(lines, line);)
        widest = std::max(widest, line.size());
    return widest;
}

}  // namespace testing_support
