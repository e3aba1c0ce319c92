// Code page 437: every byte's glyph both ways, and the ASCII stand-ins, against the
// chart written out here row by row.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "text/cp437.hpp"

namespace {

using console::cp437_to_utf8;
using console::utf8_to_cp437;

// Sixteen glyphs a row, bytes 0x00 to 0xFF. Byte 0 shows as a blank; 0xFF is the
// no-break space.
const std::array<std::string, 16> chart = {
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼", "►◄↕‼¶§▬↨↑↓→←∟↔▲▼",  " !\"#$%&'()*+,-./", "0123456789:;<=>?",
    "@ABCDEFGHIJKLMNO", "PQRSTUVWXYZ[\\]^_", "`abcdefghijklmno",  "pqrstuvwxyz{|}~⌂",
    "ÇüéâäàåçêëèïîìÄÅ", "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ",  "áíóúñÑªº¿⌐¬½¼¡«»",  "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧", "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",  "αßΓπΣσµτΦΘΩδ∞φε∩",  "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0",
};

// The glyphs of one chart row, each as its UTF-8 text.
std::array<std::string, 16> glyphs_of(const std::string& row) {
    std::array<std::string, 16> out;
    std::size_t at = 0;
    for (auto& g : out) {
        char32_t c = 0;
        const int length = console::decode_utf8(std::string_view(row).substr(at), c);
        g = row.substr(at, static_cast<std::size_t>(length));
        at += static_cast<std::size_t>(length);
    }
    EXPECT_EQ(at, row.size()) << row;
    return out;
}

TEST(Cp437, EveryByteShowsItsGlyphAndEveryGlyphGivesItsByte) {
    for (int high = 0; high < 16; ++high) {
        const auto glyphs = glyphs_of(chart[static_cast<std::size_t>(high)]);
        for (int low = 0; low < 16; ++low) {
            const int byte = high * 16 + low;
            SCOPED_TRACE(byte);
            const std::string glyph = glyphs[static_cast<std::size_t>(low)];
            EXPECT_EQ(cp437_to_utf8(std::string(1, static_cast<char>(byte))), glyph);
            // Byte 0 is never produced: its blank is the blank's.
            const int expected_back = byte == 0 ? ' ' : byte;
            EXPECT_EQ(utf8_to_cp437(glyph), std::string(1, static_cast<char>(expected_back)));
        }
    }
}

TEST(Cp437, CharactersWithoutAFormBecomeTheMissingMark) {
    EXPECT_EQ(utf8_to_cp437("a€b"), "a?b");
    EXPECT_EQ(utf8_to_cp437("日本", '_'), "__");
    EXPECT_EQ(utf8_to_cp437("\xff"), "?") << "a byte that is no UTF-8";
}

TEST(Cp437, AsciiStandIns) {
    // Outside a UTF-8 locale: printable ASCII as itself, frame lines as = | +, blanks as
    // blanks, every other glyph as ?.
    const std::array<std::string, 16> stand_ins = {
        " ???????????????", "????????????????",  " !\"#$%&'()*+,-./", "0123456789:;<=>?",
        "@ABCDEFGHIJKLMNO", "PQRSTUVWXYZ[\\]^_", "`abcdefghijklmno",  "pqrstuvwxyz{|}~?",
        "????????????????", "????????????????",  "????????????????",  "???|++++++|+++++",
        "++++=++++++++=++", "+++++++++++?????",  "????????????????",  "??????????????? ",
    };
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        EXPECT_EQ(
            console::ascii_stand_in(static_cast<std::uint8_t>(byte)),
            stand_ins[static_cast<std::size_t>(byte / 16)][static_cast<std::size_t>(byte % 16)]);
    }
}

}  // namespace
