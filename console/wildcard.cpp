// See wildcard.hpp.
#include "wildcard.hpp"

#include <algorithm>

namespace console {
namespace {

// `*` and `?` over bytes, backtracking only to the last `*`: linear for the usual
// pattern, never worse than the product of the two lengths.
bool glob(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || fold_case(pattern[p]) == fold_case(name[n]))) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

}  // namespace

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return fold_case(x) == fold_case(y);
           });
}

bool less_ignoring_case(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto x = static_cast<unsigned char>(fold_case(a[i]));
        const auto y = static_cast<unsigned char>(fold_case(b[i]));
        if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    // Equal after folding: by byte value, so "B" comes before "b".
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

bool has_wildcard(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

bool matches_pattern(std::string_view pattern, std::string_view name) {
    if (glob(pattern, name)) return true;
    if (name.find('.') != std::string_view::npos) return false;
    // Only a pattern with a dot can need the implied one; build "NAME." on the stack.
    if (pattern.find('.') == std::string_view::npos || name.size() >= 256) return false;
    char dotted[257];
    std::copy(name.begin(), name.end(), dotted);
    dotted[name.size()] = '.';
    return glob(pattern, std::string_view(dotted, name.size() + 1));
}

}  // namespace console
