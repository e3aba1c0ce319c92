// Fuzzes what a shell's child writes, put into the screen model: whatever the bytes and
// however they are split across writes, the cursor stays on the screen, every cell keeps
// a palette colour, the width stays, and afterwards the screen's own colours and cursor
// visibility are back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "child/child_screen.hpp"
#include "fuzz_check.hpp"
#include "text/screen.hpp"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    // The first bytes choose the width, where the child starts and how its output is cut.
    const int width = (data[0] & 1) ? 80 : 40;
    console::Screen screen;
    screen.set_width(width);
    screen.set_colour(data[1] & 15, data[1] >> 4, -1);
    screen.locate(1 + data[2] % console::Screen::rows, 1 + data[2] % width);
    const std::size_t cut = 1 + data[0] / 2;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 3, size - 3);
    {
        console::ChildScreen shown(screen);
        while (!bytes.empty()) {
            const std::size_t n = bytes.size() < cut ? bytes.size() : cut;
            shown.feed(bytes.substr(0, n));
            bytes.remove_prefix(n);
            check(screen.cursor_row() >= 1 && screen.cursor_row() <= console::Screen::rows &&
                      screen.cursor_column() >= 1 && screen.cursor_column() <= width,
                  "the cursor stays on the screen");
        }
    }
    check(screen.width() == width, "the width stays");
    check(screen.foreground() == (data[1] & 15) && screen.background() == (data[1] >> 4),
          "the screen's own colours are back");
    check(!screen.cursor_visible(), "the cursor is hidden again");
    for (int r = 1; r <= console::Screen::rows; ++r)
        for (int c = 1; c <= width; ++c)
            check(screen.cell(r, c).fg < 16 && screen.cell(r, c).bg < 16, "palette colours");
    return 0;
}
