// Where the host keeps what the programs look for: the search path for the tools when
// PATH says nothing, the user's base directories, and this program's own executable,
// beside which its stand-ins live.
#pragma once

#include <string>

namespace console {

// The search path when PATH is unset or empty, as the shells take it.
inline constexpr const char* default_search_path = "/usr/local/bin:/usr/bin:/bin";

// PATH, or the default when it is unset or empty.
std::string search_path();

// An XDG base directory: $`variable` when it is an absolute path, else the home directory
// (HOME when absolute, else the user's entry) with `under_home` ("/.local/share") after
// it; "" when there is no home directory to be found.
std::string xdg_base_dir(const char* variable, const char* under_home);

// The running program's resolved executable (/proc/self/exe); "" when it cannot be told.
std::string executable_path();
// The directory of that executable; "" when it cannot be told.
std::string program_directory();

}  // namespace console
