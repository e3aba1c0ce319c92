// Key names and the fold the menus use to take either case of a letter.
#pragma once

#include <string>

namespace console {

inline const std::string key_enter = "\r";
inline const std::string key_escape = "\x1b";
inline const std::string key_backspace = "\b";

// A key that compares less than or equal to "Z" (byte-wise; a two-character key by its
// code 0) becomes the one character whose code is its first code plus 32: "A" gives
// "a", a two-character key a blank. Keys above "Z" stay as they are.
inline std::string fold_key(const std::string& key) {
    if (key.empty() || key > "Z") return key;
    return std::string(1, static_cast<char>(static_cast<unsigned char>(key[0]) + 32));
}

}  // namespace console
