// Fuzzes what a shell's child writes, put into the screen model: whatever the bytes and
// however they are split across writes, the cursor stays on the screen, every cell keeps
// a palette colour, the width stays, and afterwards the screen's own colours and cursor
// visibility are back. Where the stream is split never matters: the screen, the cursor
// and the answers are those of the same bytes in one write. And whatever text the child
// then writes on the alternate screen, leaving it shows the screen and the cursor as
// entering it found them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "child/child_screen.hpp"
#include "fuzz_check.hpp"
#include "text/screen.hpp"

using fuzz::check;

namespace {

struct Shown {
    console::Screen screen;
    std::string answers;
    int bells = 0;
};

// The screen as the first bytes set it up.
void set_up(const std::uint8_t* data, console::Screen& screen) {
    const int width = (data[0] & 1) ? 80 : 40;
    screen.set_width(width);
    screen.set_colour(data[1] & 15, data[1] >> 4, -1);
    screen.locate(1 + data[2] % console::Screen::rows, 1 + data[2] % width);
}

// `bytes` fed in pieces of `cut` (0: whole).
void show(const std::uint8_t* data, std::string_view bytes, std::size_t cut, Shown& out) {
    set_up(data, out.screen);
    const int width = out.screen.width();
    console::ChildScreen shown(out.screen);
    if (cut == 0) cut = bytes.size() + 1;
    while (!bytes.empty()) {
        const std::size_t n = bytes.size() < cut ? bytes.size() : cut;
        out.answers += shown.feed(bytes.substr(0, n));
        bytes.remove_prefix(n);
        check(out.screen.cursor_row() >= 1 && out.screen.cursor_row() <= console::Screen::rows &&
                  out.screen.cursor_column() >= 1 && out.screen.cursor_column() <= width,
              "the cursor stays on the screen");
    }
    out.bells = shown.take_bells();
}

// After `bytes`, whatever text and controls the child writes on the alternate screen (the
// same bytes without the escapes that would leave it), leaving shows the screen and the
// cursor as entering found them.
void leaves_the_main_screen(const std::uint8_t* data, std::string_view bytes) {
    console::Screen screen;
    set_up(data, screen);
    console::ChildScreen shown(screen);
    shown.feed(bytes);
    shown.feed("\x1b[?1049h\x1b[?1049l");
    const console::Screen found = screen;
    std::string text(bytes);
    std::erase(text, '\x1b');
    shown.feed("\x1b[?1049h" + text + "\x1b[?1049l");
    for (int r = 1; r <= console::Screen::rows; ++r)
        for (int c = 1; c <= screen.width(); ++c)
            check(screen.cell(r, c) == found.cell(r, c),
                  "a cell is as the alternate screen found it");
    check(screen.cursor_row() == found.cursor_row() &&
              screen.cursor_column() == found.cursor_column(),
          "the cursor is as the alternate screen found it");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    // The first bytes choose the width, where the child starts and how its output is cut.
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 3, size - 3);
    Shown cut, whole;
    show(data, bytes, 1 + data[0] / 2, cut);
    show(data, bytes, 0, whole);
    const console::Screen& screen = cut.screen;
    const int width = screen.width();
    check(width == ((data[0] & 1) ? 80 : 40), "the width stays");
    check(screen.foreground() == (data[1] & 15) && screen.background() == (data[1] >> 4),
          "the screen's own colours are back");
    check(!screen.cursor_visible(), "the cursor is hidden again");
    for (int r = 1; r <= console::Screen::rows; ++r)
        for (int c = 1; c <= width; ++c) {
            const console::Cell& one = screen.cell(r, c);
            const console::Cell& other = whole.screen.cell(r, c);
            check(one.fg < 16 && one.bg < 16, "palette colours");
            check(one == other, "a cell is the same however the stream was split");
        }
    check(screen.cursor_row() == whole.screen.cursor_row() &&
              screen.cursor_column() == whole.screen.cursor_column(),
          "the cursor is the same however the stream was split");
    check(cut.answers == whole.answers, "the answers are the same however the stream was split");
    check(cut.bells == whole.bells, "the bells are the same however the stream was split");

    leaves_the_main_screen(data, bytes);
    return 0;
}
