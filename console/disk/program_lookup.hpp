// Finding the program named to hand_over, as the diskette system found NAME.EXE.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace console {

// Looks in `dir` for `name`.exe, then `name`.com, then `name` itself: for each an exact
// match first, then one that differs only in the case of A-Z. Only a regular,
// executable file counts. Returns the path to run, or nothing when there is none.
// Raises DiskError 64 when two names differ only in case and neither is exact.
std::optional<std::string> find_program(std::string_view name, const std::string& dir = ".");

}  // namespace console
