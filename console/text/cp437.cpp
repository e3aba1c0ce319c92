// Conversions between code page 437 and UTF-8; the tables live in cp437.hpp.
#include "text/cp437.hpp"

namespace console {

// Converts text between code page 437 and UTF-8 and picks ASCII substitutes for single bytes.
// cp437_to_utf8 looks each byte up in cp437_unicode and encodes it with append_utf8; utf8_to_cp437
// goes back by peeling off one character at a time with decode_utf8. The round trip is not exact
// for byte 0, which becomes a space and returns as 0x20.
char ascii_stand_in(std::uint8_t byte) {
    if (byte >= 0x20 && byte < 0x7F) return static_cast<char>(byte);
    if (byte == 0 || byte == 0xFF) return ' ';
    switch (byte) {
        case 0xC4:
        case 0xCD:
            return '=';  // every horizontal, single or double
        case 0xB3:
        case 0xBA:
            return '|';
        default:
            break;
    }
    // Every other frame glyph (corners, joints, tees) reads as a plus.
    if (byte >= 0xB4 && byte <= 0xDA) return '+';
    return '?';
}

void append_utf8(std::string& out, char32_t c) {
    char bytes[4];
    // The buffer has no terminating zero, so the length from encode_utf8 bounds the append.
    out.append(bytes, encode_utf8(c, bytes));
}

std::string cp437_to_utf8(std::string_view bytes) {
    std::string out;
    // Only a lower bound: a box-drawing glyph takes three bytes of UTF-8.
    out.reserve(bytes.size());
    for (char b : bytes)
        append_utf8(out, cp437_unicode[static_cast<std::uint8_t>(b)]);
    return out;
}

int decode_utf8(std::string_view in, char32_t& out) {
    if (in.empty()) return 0;
    const auto lead = static_cast<std::uint8_t>(in[0]);
    int len = 0;
    char32_t c = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        out = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        // The lead bytes 0xC0 and 0xC1 are left out because they could only begin overlong forms
        // of ASCII.
        len = 2, c = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3, c = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4, c = lead & 0x07, min = 0x10000;
    } else {
        return -1;
    }
    for (int k = 1; k < len; ++k) {
        // Checked before in[k] is read, so a cut-off character gives 0 instead of reading past the
        // end.
        if (k >= static_cast<int>(in.size())) return 0;
        const auto next = static_cast<std::uint8_t>(in[k]);
        if ((next & 0xC0) != 0x80) return -1;
        c = (c << 6) | (next & 0x3F);
    }
    // Rejects overlong forms and surrogates: E0 80 80 decodes to 0, below its min of 0x800, and ED
    // A0 80 to 0xD800.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
    out = c;
    return len;
}

std::string utf8_to_cp437(std::string_view utf8, char missing) {
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        char32_t c = 0;
        int len = decode_utf8(utf8, c);
        if (len <= 0) {
            // A broken or cut-off sequence: one byte shown as missing, then go on.
            out += missing;
            // Dropping one byte guarantees progress, but a cut-off E2 94 yields two missing marks,
            // since 94 cannot start a character.
            utf8.remove_prefix(1);
            continue;
        }
        const int b = c == 0 ? -1 : cp437_from_unicode(c);
        out += b < 0 ? missing : static_cast<char>(b);
        utf8.remove_prefix(static_cast<std::size_t>(len));
    }
    return out;
}

}  // namespace console
