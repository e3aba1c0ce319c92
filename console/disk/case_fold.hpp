// The case fold of the diskette system: A-Z and a-z are one letter, every other byte is
// itself. Names are looked up, matched and sorted by it.
#pragma once

#include <string_view>

namespace console {

// A-Z as a-z; every other byte as it is (UTF-8 and code page 437 alike).
constexpr char fold_case(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool equal_ignoring_case(std::string_view a, std::string_view b);

// Orders names ignoring case; names equal after folding are ordered by byte value, so
// the order never depends on the order the host gave. Negative, 0 (the same bytes) or
// positive, as `a` comes before, with or after `b`.
int compare_ignoring_case(std::string_view a, std::string_view b);
bool less_ignoring_case(std::string_view a, std::string_view b);

}  // namespace console
