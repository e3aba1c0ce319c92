// The key vocabulary: what a key is, the names of the keys the programs test for, the
// PC scan codes of keys without a character code, and the fold the menus use to take
// either case of a letter. The decoder, both backends and the tests all speak it.
#pragma once

#include <cstdint>
#include <string>

namespace console {

// A key: one character, or two (code 0, then the PC scan code) for a key without a
// character code.
using Key = std::string;

inline const Key key_enter = "\r";
inline const Key key_escape = "\x1b";
inline const Key key_backspace = "\b";
// Ctrl+C read as a key, where the terminal's interrupt character is switched off.
inline const Key key_ctrl_c = "\x03";
// What a text field returns when it is abandoned with Escape: the Escape character itself.
inline const Key escape_marker = key_escape;

// PC scan codes of the keys that have no character code.
namespace scan {
inline constexpr std::uint8_t f1 = 59;  // F1-F10 are 59-68
inline constexpr std::uint8_t f11 = 133;
inline constexpr std::uint8_t f12 = 134;
inline constexpr std::uint8_t home = 71;
inline constexpr std::uint8_t up = 72;
inline constexpr std::uint8_t page_up = 73;
inline constexpr std::uint8_t left = 75;
inline constexpr std::uint8_t right = 77;
inline constexpr std::uint8_t end = 79;
inline constexpr std::uint8_t down = 80;
inline constexpr std::uint8_t page_down = 81;
inline constexpr std::uint8_t insert = 82;
inline constexpr std::uint8_t del = 83;
inline constexpr std::uint8_t shift_tab = 15;
// A key the terminal sent whole in a form the decoder reads but does not know (the linux
// console's Shift+F3, keypad 5, rxvt's modified keys): still a key, so "any key" takes it
// and a prompt that wants a letter beeps at it.
inline constexpr std::uint8_t unknown = 0;
// Alt with a letter: the key's place on the keyboard, row by row.
inline constexpr std::uint8_t alt_q = 16;   // Q W E R T Y U I O P: 16-25
inline constexpr std::uint8_t alt_a = 30;   // A S D F G H J K L: 30-38
inline constexpr std::uint8_t alt_z = 44;   // Z X C V B N M: 44-50
inline constexpr std::uint8_t alt_1 = 120;  // Alt+1 to Alt+9 are 120-128, Alt+0 129
}  // namespace scan

// The two-character key for a scan code.
inline Key scan_key(std::uint8_t code) {
    return Key{'\0', static_cast<char>(code)};
}

// A key that compares less than or equal to "Z" (byte-wise; a two-character key by its
// code 0) becomes the one character whose code is its first code plus 32: "A" gives
// "a", a two-character key a blank. Keys above "Z" stay as they are.
inline Key fold_key(const Key& key) {
    if (key.empty() || key > "Z") return key;
    return Key(1, static_cast<char>(static_cast<unsigned char>(key[0]) + 32));
}

}  // namespace console
