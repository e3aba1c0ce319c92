// Reading back what mdir prints of one directory of a diskette, in the environment the
// disk services give it (mtools.hpp): the names of each entry, long and short, and the
// bytes free. Apart from running the tool so the reading can be tested on any text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace console {

// One directory entry, its names in UTF-8 as mdir shows them.
struct DisketteEntry {
    std::string short_name;  // the 8.3 name, "NAME.EXT" or "NAME"
    std::string long_name;   // the long name, "" when the entry has none
    bool directory = false;
    // The name a user sees: the long one where there is one.
    const std::string& shown() const { return long_name.empty() ? short_name : long_name; }
};

struct DisketteDirectory {
    std::vector<DisketteEntry> entries;  // "." and ".." left out
    unsigned long long bytes_free = 0;
    // How many directories the output held: a name that matched more than one shows each.
    int sections = 0;
};

// The entries and the free space of `output`; nothing when it is not mdir's listing.
std::optional<DisketteDirectory> parse_mdir(std::string_view output);

}  // namespace console
