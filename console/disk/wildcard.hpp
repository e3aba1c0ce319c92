// Wildcards as the diskette system had them: `*` and `?` in a pattern, the case of A-Z
// ignored. Shared by the lookup of typed names and by the listing.
#pragma once

#include <string_view>

#include "disk/case_fold.hpp"

namespace console {

bool has_wildcard(std::string_view name);

// Whether `name` matches `pattern`, case ignored: `*` is any run of bytes (dots
// included), `?` exactly one. Against a pattern that holds a dot, a name without a dot
// also matches as if it ended in one, as on the diskette system, so `*.*` and `NAME.*`
// match `NAME`, and `*.` matches only names without a dot.
bool matches_pattern(std::string_view pattern, std::string_view name);

}  // namespace console
