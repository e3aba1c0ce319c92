// Fuzzes the name matcher and the listing's order: fuzzed pattern and name pairs against
// a plain table-filling matcher, and the invariants a user relies on: `*` and `*.*`
// match every name, a pattern without wildcards matches only its own name (case
// ignored, with the implied dot), case never matters, and the order is a total one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "disk/wildcard.hpp"
#include "fuzz_check.hpp"

namespace {

using console::equal_ignoring_case;
using console::less_ignoring_case;
using console::matches_pattern;
using fuzz::check;

// Longest host name: the listing never matches anything longer.
constexpr std::size_t name_max = 255;

// Whether `pattern` matches all of `name`: a table of which pattern prefixes match which
// name prefixes, case of A-Z ignored.
bool table_match(std::string_view pattern, std::string_view name) {
    std::vector<char> row(name.size() + 1, 0), next(name.size() + 1, 0);
    row[0] = 1;
    for (char p : pattern) {
        next.assign(name.size() + 1, 0);
        if (p == '*') {
            // Any run: reachable from any earlier column of the row before.
            char reached = 0;
            for (std::size_t j = 0; j <= name.size(); ++j) {
                reached = reached || row[j];
                next[j] = reached;
            }
        } else {
            for (std::size_t j = 1; j <= name.size(); ++j)
                next[j] = row[j - 1] &&
                          (p == '?' || console::fold_case(p) == console::fold_case(name[j - 1]));
        }
        row.swap(next);
    }
    return row[name.size()] != 0;
}

// The rule of the diskette system: a name without a dot also matches a pattern with a
// dot as if it ended in one.
bool rule_match(std::string_view pattern, std::string_view name) {
    if (table_match(pattern, name)) return true;
    return name.find('.') == std::string_view::npos &&
           pattern.find('.') != std::string_view::npos &&
           table_match(pattern, std::string(name) + ".");
}

std::string with_case(std::string_view s, bool upper) {
    std::string out(s);
    for (char& c : out) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte says where the pattern ends and the name begins.
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t split = data[0] % (rest.size() + 1);
    const std::string_view pattern = rest.substr(0, split);
    std::string_view name = rest.substr(split);
    if (name.size() > name_max) name = name.substr(0, name_max);
    const std::string shown = fuzz::escaped(pattern) + " / " + fuzz::escaped(name);

    const bool matched = matches_pattern(pattern, name);
    check(matched == rule_match(pattern, name), "matches as the rule says: " + shown);
    check(matches_pattern("*", name), "* matches every name");
    check(matches_pattern("*.*", name), "*.* matches every name");
    check(matches_pattern(name, name), "a name taken as a pattern matches itself");
    check(matches_pattern(std::string(name.size(), '?'), name), "one ? for each byte matches");
    check(matched == matches_pattern(with_case(pattern, true), with_case(name, false)) &&
              matched == matches_pattern(with_case(pattern, false), with_case(name, true)),
          "case never matters: " + shown);
    if (!console::has_wildcard(pattern)) {
        const bool own_name = equal_ignoring_case(pattern, name) ||
                              (name.find('.') == std::string_view::npos &&
                               equal_ignoring_case(pattern, std::string(name) + "."));
        check(matched == own_name, "a pattern without wildcards matches its own name: " + shown);
    }

    // The listing's order: exactly one of a < b, b < a, a == b; and equal when folded
    // means neighbours.
    const bool less = less_ignoring_case(pattern, name);
    const bool greater = less_ignoring_case(name, pattern);
    check(
        static_cast<int>(less) + static_cast<int>(greater) + static_cast<int>(pattern == name) == 1,
        "the order is total: " + shown);
    check(!less_ignoring_case(name, name), "no name comes before itself");
    if (equal_ignoring_case(pattern, name) && pattern != name)
        check(less == (pattern < name), "names equal ignoring case go by byte value: " + shown);
    return 0;
}
