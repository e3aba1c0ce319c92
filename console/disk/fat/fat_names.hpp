// The names a new entry gets on a FAT diskette, by the FAT's published rules: its 8.3 name
// (the basis name of the name as typed, in code page 437, `_` for a character with no 8.3
// form, only a-z folded, and a numeric tail `~N` where the name does not fit or its basis
// is taken, never a device's name), the case flags that show it as typed where they can,
// and otherwise a long name, whose records carry the 8.3 name's checksum.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "disk/fat/fat_entries.hpp"

namespace console::fat {

inline constexpr std::uint8_t lower_case_base = 0x08;       // of byte 12
inline constexpr std::uint8_t lower_case_extension = 0x10;  // of byte 12
inline constexpr std::uint8_t case_bits = lower_case_base | lower_case_extension;

struct NewName {
    std::array<std::uint8_t, 11> stored{};  // the 8.3 name as its record holds it
    std::uint8_t case_flags = 0;            // the case bits of byte 12
    std::u16string long_name;               // "" when the 8.3 name shows the name as typed
};

// The name `typed` (UTF-8) gets among the entries `others` of its directory; with `keep`,
// that 8.3 name is kept (a change of case of an entry's own name). Trailing dots and
// blanks are dropped, as DOS drops them. Raises 64 for a name no FAT entry may hold.
NewName make_name(std::string_view typed, std::span<const Entry* const> others,
                  const std::array<std::uint8_t, 11>* keep, const std::string& subject);

// `name`'s long name in UTF-8, as the reader gives it; "" when it has none.
std::string long_name_utf8(const NewName& name);

// The records of `name`'s long name, in the order they stand before its 8.3 record.
std::vector<std::array<std::uint8_t, record_bytes>> long_name_records(const NewName& name);

}  // namespace console::fat
