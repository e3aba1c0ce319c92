// Where the host keeps what the programs look for: the search path for the tools when
// PATH says nothing, and this program's own executable, beside which its stand-ins live.
#pragma once

#include <string>

namespace console {

// The search path when PATH is unset or empty, as the shells take it.
inline constexpr const char* default_search_path = "/usr/local/bin:/usr/bin:/bin";

// PATH, or the default when it is unset or empty.
std::string search_path();

// The running program's resolved executable (/proc/self/exe); "" when it cannot be told.
std::string executable_path();
// The directory of that executable; "" when it cannot be told.
std::string program_directory();

}  // namespace console
