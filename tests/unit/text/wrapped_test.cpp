// Lines broken between words, characters counted as the text is encoded.
#include "text/wrapped.hpp"

#include <gtest/gtest.h>

namespace {

using console::Counted;

// Gives console::wrapped a text, a width and an encoding, and compares the broken lines. The width
// counts characters, not bytes: ten é take twenty bytes in UTF-8 and still break after the fifth.
// A blank where a line breaks gives way to the line end.
TEST(Wrapped, CountsCharactersAsTheTextIsEncoded) {
    const std::string cp437_e(5, '\x82');  // é in code page 437: one byte a character
    std::string utf8_e;
    for (int i = 0; i < 5; ++i)
        utf8_e += "\xC3\xA9";
    const struct {
        const char* what;
        std::string text;
        std::size_t columns;
        Counted counted;
        // With an indent of three blanks and five columns, only "ab" fits on the first line, so
        // the word is cut there instead of leaving the indent alone.
        std::string lines;
    } cases[] = {
        {"a word that fits moves whole", "ab cdef", 5, Counted::cp437, "ab\ncdef"},
        {"a blank just past the width breaks", "abcde fg", 5, Counted::cp437, "abcde\nfg"},
        {"a word longer than a row is cut", "abcdefgh", 5, Counted::cp437, "abcde\nfgh"},
        {"an indent is no place to break", "   abcdefgh", 5, Counted::cp437, "   ab\ncdefg\nh"},
        {"code page 437: a byte a character", cp437_e + cp437_e, 5, Counted::cp437,
         cp437_e + "\n" + cp437_e},
        {"UTF-8: a character of two bytes", utf8_e + utf8_e, 5, Counted::utf8,
         utf8_e + "\n" + utf8_e},
        {"line ends kept", "ab\ncd", 5, Counted::utf8, "ab\ncd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(console::wrapped(c.text, c.columns, c.counted), c.lines) << c.what;
}

}  // namespace
