// Text broken into lines that fit a width, between words where a word fits: what the
// format stand-in prints and the notes under a disk error. No I/O.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace console {

// How characters are counted: one a byte (code page 437), or one a UTF-8 character.
enum class Counted { cp437, utf8 };

// `text` with each line longer than `columns` characters broken at its last blank that
// fits, or a blank just past it (at `columns` where there is none; an indent is no place
// to break), the blanks at a break dropped.
std::string wrapped(std::string_view text, std::size_t columns, Counted counted);

}  // namespace console
