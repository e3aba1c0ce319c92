// The control sequences and glyphs the output side writes, and what each costs: shared by
// the cell diff (cell_diff.cpp) and the cursor-move plan (cursor_plan.cpp), which choose
// between byte sequences by their length before making any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace console {

std::size_t digits_of(int n);
void append_number(int n, std::string& out);

// A control sequence of one number, left out where it is 1, the default.
void append_csi(int n, char final, std::string& out);
inline std::size_t csi_size(int n) {
    return 3 + (n != 1 ? digits_of(n) : 0);
}

// A code page 437 byte (or an ASCII stand-in, outside UTF-8) as the terminal is sent it.
void append_glyph(std::uint8_t shape, bool utf8, std::string& out);
std::size_t glyph_size(std::uint8_t shape, bool utf8);

}  // namespace console
