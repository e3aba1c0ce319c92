// See sequences.hpp.
#include "terminal/sequences.hpp"

#include <array>
#include <charconv>

#include "text/cp437.hpp"

namespace console {
namespace {

// The UTF-8 form of every glyph, made once at compile time: a frame is mostly glyphs.
struct Utf8Glyph {
    std::uint8_t size = 0;
    std::array<char, 4> bytes{};
};
// Indexed by the code page 437 byte itself, so all 256 values of a shape have an entry.
constexpr std::array<Utf8Glyph, 256> utf8_glyphs = [] {
    std::array<Utf8Glyph, 256> table{};
    for (std::size_t b = 0; b < table.size(); ++b)
        table[b].size =
            static_cast<std::uint8_t>(encode_utf8(cp437_unicode[b], table[b].bytes.data()));
    return table;
}();

}  // namespace

// One digit plus one per division by ten: 250 goes to 25, then 2, giving 3. Zero counts as 1; a
// negative number also gives 1, so its sign and further digits go uncounted.
std::size_t digits_of(int n) {
    std::size_t digits = 1;
    for (int v = n; v >= 10; v /= 10)
        ++digits;
    return digits;
}

void append_number(int n, std::string& out) {
    // Room for any 32-bit int with its sign; to_chars adds no terminating null, hence the explicit
    // length.
    char digits[16];
    const char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
}

void append_csi(int n, char final, std::string& out) {
    out += "\x1b[";
    // Must leave out the same number as csi_size: 1 makes 3 bytes, 12 makes 5.
    if (n != 1) append_number(n, out);
    out += final;
}

void append_glyph(std::uint8_t shape, bool utf8, std::string& out) {
    if (utf8)
        out.append(utf8_glyphs[shape].bytes.data(), utf8_glyphs[shape].size);
    else
        out += static_cast<char>(shape);
}

// Must match the bytes append_glyph adds, since sequences are chosen by this length.
std::size_t glyph_size(std::uint8_t shape, bool utf8) {
    return utf8 ? utf8_glyphs[shape].size : 1;
}

}  // namespace console
