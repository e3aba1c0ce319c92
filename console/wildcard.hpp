// Comparing names as the diskette system did: the case of A-Z ignored, `*` and `?` in
// a pattern. Shared by the lookup of typed names and by the listing.
#pragma once

#include <string_view>

namespace console {

// A-Z as a-z; every other byte as it is (UTF-8 and code page 437 alike).
constexpr char fold_case(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool equal_ignoring_case(std::string_view a, std::string_view b);

// Orders names ignoring case; names equal after folding are ordered by byte value, so
// the order never depends on the order the host gave.
bool less_ignoring_case(std::string_view a, std::string_view b);

bool has_wildcard(std::string_view name);

// Whether `name` matches `pattern`, case ignored: `*` is any run of bytes (dots
// included), `?` exactly one. Against a pattern that holds a dot, a name without a dot
// also matches as if it ended in one, as on the diskette system, so `*.*` and `NAME.*`
// match `NAME`, and `*.` matches only names without a dot.
bool matches_pattern(std::string_view pattern, std::string_view name);

}  // namespace console
