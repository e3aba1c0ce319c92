// See wildcard.hpp.
#include "disk/wildcard.hpp"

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
