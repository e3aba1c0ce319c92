// See child_screen.hpp. libvterm's state layer does the interpreting (cursor, wrap,
// scrolling region, tabs, pen); its callbacks are applied to the screen model directly,
// so the model stays the one copy of what the screen shows, rows above the cursor
// included. Of the main and the alternate screen the model holds the one in use; the
// other waits here.
#include "child/child_screen.hpp"

#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "child/child_bytes.hpp"
#include "text/cp437.hpp"
#include "text/pc_colours.h"

namespace console {
namespace {

// Colours before reverse video is applied: on_glyph swaps its own copy, while erases and scrolls
// fill with these as they stand.
struct Pen {
    std::uint8_t fg;
    std::uint8_t bg;
};

// The PC palette as the text screens showed it, for colours given as RGB or from the
// 256-colour cube: each goes to the nearest of these.
constexpr std::array<std::array<int, 3>, 16> pc_rgb = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// Compares squared RGB distances and keeps the first of equals, so a tie goes to the lower number.
// Grey 128,128,128 is 42 per channel from entry 7 and 43 from entry 8, 5292 against 5547, and
// becomes 7.
std::uint8_t nearest_pc(int r, int g, int b) {
    int best = 0;
    long best_distance = -1;
    for (int i = 0; i < 16; ++i) {
        const long dr = r - pc_rgb[i][0], dg = g - pc_rgb[i][1], db = b - pc_rgb[i][2];
        const long distance = dr * dr + dg * dg + db * db;
        if (best_distance < 0 || distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return static_cast<std::uint8_t>(best);
}

std::uint8_t glyph_byte(std::uint32_t c) {
    // Printable ASCII is itself in code page 437.
    if (c >= 0x20 && c < 0x7F) return static_cast<std::uint8_t>(c);
    // Control codes skip the table and always show as ?, as does a character the table answers
    // with a negative number.
    const int b = c < 0x20 ? -1 : cp437_from_unicode(static_cast<char32_t>(c));
    return b < 0 ? '?' : static_cast<std::uint8_t>(b);
}

}  // namespace

struct ChildScreen::Impl {
    Screen& screen;
    VTerm* vt = nullptr;
    VTermState* state = nullptr;
    std::uint8_t default_fg;
    std::uint8_t default_bg;
    bool cursor_was_visible;
    bool active = false;  // callbacks reach the model (not while libvterm resets)
    std::string answer;
    // The pen's colours, worked out again only after the child changes its attributes.
    Pen pen_cache{};
    bool reverse_cache = false;
    bool pen_known = false;
    std::vector<Cell> moved;  // room for a rectangle being moved
    // The screen not in use, row by row: the alternate one, blank at first, or the main.
    std::vector<Cell> other;
    bool alternate = false;
    ChildBytes bounds;
    std::string passed;
    std::vector<SwitchAt> switches;
    int bells = 0;
    // What libvterm makes of a character alone, asked of a terminal of one row kept for
    // it, once for each character: by code point, whether it was asked, and the answer.
    VTerm* probe = nullptr;
    std::vector<bool> asked;
    std::vector<bool> own_cell;

    explicit Impl(Screen& s)
        : screen(s),
          default_fg(static_cast<std::uint8_t>(s.foreground())),
          default_bg(static_cast<std::uint8_t>(s.background())),
          cursor_was_visible(s.cursor_visible()),
          other(static_cast<std::size_t>(Screen::rows * s.width()),
                Cell{' ', default_fg, default_bg}),
          bounds([this](char32_t c) { return takes_a_cell(c); }) {}
    ~Impl() {
        if (probe != nullptr) vterm_free(probe);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // Whether `c` takes a cell of its own: written after a letter it moves the cursor on,
    // where a combining mark, joined to the letter, or a character of no width leaves it.
    bool takes_a_cell(char32_t c) {
        if (probe == nullptr) {
            probe = vterm_new(1, 8);
            vterm_set_utf8(probe, 1);
            vterm_state_reset(vterm_obtain_state(probe), 1);
            asked.assign(0x110000, false);
            own_cell.assign(0x110000, false);
        }
        if (!asked[c]) {
            std::string bytes = "\x1b[Ha";
            append_utf8(bytes, c);
            vterm_input_write(probe, bytes.data(), bytes.size());
            VTermPos pos{};
            vterm_state_get_cursorpos(vterm_obtain_state(probe), &pos);
            asked[c] = true;
            own_cell[c] = pos.col > 1;
        }
        return own_cell[c];
    }

    int width() const { return screen.width(); }

    // The default flags are tested first, because a default colour also carries an index or RGB
    // value that would otherwise be taken for the child's choice.
    std::uint8_t colour(VTermColor c, bool foreground) const {
        if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
            return foreground ? default_fg : default_bg;
        // ANSI numbers red 1 and blue 4, while pc_rgb has blue at 1 and red at 4, hence the swap.
        if (VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx < 16)
            return static_cast<std::uint8_t>(swap_pc_ansi(c.indexed.idx));
        // Turns indexes from 16 up into RGB in place; `c` is a copy, so the caller's value keeps
        // its form.
        vterm_state_convert_color_to_rgb(state, &c);
        return nearest_pc(c.rgb.red, c.rgb.green, c.rgb.blue);
    }

    // Only for attributes libvterm holds as booleans, such as bold and reverse: it reads that
    // member of the value union.
    bool pen_flag(VTermAttr attr) const {
        VTermValue v{};
        vterm_state_get_penattr(state, attr, &v);
        return v.boolean != 0;
    }

    // The pen's colours; bold brightens a base colour, as on the PC.
    Pen pen() {
        if (!pen_known) {
            pen_cache = work_out_pen();
            reverse_cache = pen_flag(VTERM_ATTR_REVERSE);
            pen_known = true;
        }
        return pen_cache;
    }
    bool reverse() {
        // Called for its effect: it refreshes reverse_cache along with the colours.
        pen();
        return reverse_cache;
    }
    Pen work_out_pen() const {
        VTermValue fg{}, bg{};
        vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &fg);
        vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &bg);
        Pen p{colour(fg.color, true), colour(bg.color, false)};
        // Colour 4 becomes 12; 8 to 15 are bright already and stay. The default foreground is
        // brightened in the same way.
        if (pen_flag(VTERM_ATTR_BOLD) && p.fg < 8) p.fg = static_cast<std::uint8_t>(p.fg + 8);
        return p;
    }

    void put(int row, int column, Cell cell) {
        if (row < 1 || row > Screen::rows || column < 1 || column > width()) return;
        screen.set_cell(row, column, cell);
    }

    // The part of `rect` on the screen (libvterm's rectangles count from 0, ends excluded).
    VTermRect on_screen(VTermRect rect) const {
        // Each end is clamped from its own clamped start, so the result may be empty but never
        // inverted: rows 30 to 40 become 25 to 25.
        rect.start_row = std::clamp(rect.start_row, 0, Screen::rows);
        rect.end_row = std::clamp(rect.end_row, rect.start_row, Screen::rows);
        rect.start_col = std::clamp(rect.start_col, 0, width());
        rect.end_col = std::clamp(rect.end_col, rect.start_col, width());
        return rect;
    }

    Cell at(int row, int column) const {
        if (row < 1 || row > Screen::rows || column < 1 || column > width())
            return Cell{' ', default_fg, default_bg};
        return screen.cell(row, column);
    }

    void fill(VTermRect rect, Pen p) {
        rect = on_screen(rect);
        for (int r = rect.start_row; r < rect.end_row; ++r)
            for (int c = rect.start_col; c < rect.end_col; ++c)
                put(r + 1, c + 1, Cell{' ', p.fg, p.bg});
    }

    // Cells of `src` copied to `dest` (same size), overlap allowed.
    void move(VTermRect dest, VTermRect src) {
        // The offsets are taken before `dest` is clipped, so each cell left in it still finds its
        // own source.
        const int down = src.start_row - dest.start_row;
        const int right = src.start_col - dest.start_col;
        dest = on_screen(dest);
        // The whole rectangle is read before a cell is written, or an overlapping move would copy
        // cells it had just overwritten. Both loops run in the same order, which keeps `i` in
        // step.
        moved.clear();
        for (int r = dest.start_row; r < dest.end_row; ++r)
            for (int c = dest.start_col; c < dest.end_col; ++c)
                moved.push_back(at(r + down + 1, c + right + 1));
        std::size_t i = 0;
        for (int r = dest.start_row; r < dest.end_row; ++r)
            for (int c = dest.start_col; c < dest.end_col; ++c)
                put(r + 1, c + 1, moved[i++]);
    }

    // A positive `downward` moves the contents up and a positive `rightward` moves them left, as
    // the window travels over the text.
    void scroll(VTermRect rect, int downward, int rightward) {
        rect = on_screen(rect);
        const Pen p = pen();
        const int rows = rect.end_row - rect.start_row;
        const int columns = rect.end_col - rect.start_col;
        // Nothing would survive the shift, so the rectangle is only blanked. This also catches an
        // empty rectangle and keeps the arithmetic below inside `rect`.
        if (std::abs(downward) >= rows || std::abs(rightward) >= columns) {
            fill(rect, p);
            return;
        }
        // A line feed on the last row: the model's own scroll, one step per row.
        if (rect.start_row == 0 && rect.end_row == Screen::rows && rect.start_col == 0 &&
            rect.end_col == width() && rightward == 0 && downward > 0) {
            screen.set_colour(p.fg, p.bg, -1);
            for (int i = 0; i < downward; ++i) {
                // Located again for each step so that end_line starts from the last row. The
                // model's cursor is wrong after this until feed calls sync_cursor.
                screen.locate(Screen::rows, 1);
                screen.end_line();
            }
            return;
        }
        // With rows 5 to 15 and `downward` 3, `src` is 8 to 15, `dest` 5 to 12 and the exposed
        // rows 12 to 15. With -3, `src` is 5 to 12, `dest` 8 to 15 and the exposed rows 5 to 8.
        VTermRect src = rect, dest = rect;
        VTermRect exposed_rows = rect, exposed_columns = rect;
        if (downward >= 0) {
            src.start_row += downward;
            dest.end_row -= downward;
            exposed_rows.start_row = rect.end_row - downward;
        } else {
            src.end_row += downward;
            dest.start_row -= downward;
            exposed_rows.end_row = rect.start_row - downward;
        }
        if (rightward >= 0) {
            src.start_col += rightward;
            dest.end_col -= rightward;
            exposed_columns.start_col = rect.end_col - rightward;
        } else {
            src.end_col += rightward;
            dest.start_col -= rightward;
            exposed_columns.end_col = rect.start_col - rightward;
        }
        // Must come before the fills, because the exposed cells are part of what is copied.
        move(dest, src);
        if (downward != 0) fill(exposed_rows, p);
        if (rightward != 0) fill(exposed_columns, p);
    }

    // Shows the alternate screen or the main one, as it was left; the cursor stays.
    void use_screen(bool alternate_screen) {
        if (alternate_screen == alternate) return;
        alternate = alternate_screen;
        std::size_t i = 0;
        for (int r = 1; r <= Screen::rows; ++r)
            for (int c = 1; c <= width(); ++c) {
                const Cell shown = screen.cell(r, c);
                screen.set_cell(r, c, other[i]);
                other[i++] = shown;
            }
    }

    void switch_screen(ScreenSwitch what) {
        if (what == ScreenSwitch::clear_alternate) {
            if (alternate) fill(VTermRect{0, Screen::rows, 0, width()}, pen());
            return;
        }
        use_screen(what == ScreenSwitch::to_alternate);
    }

    // `bytes` to libvterm. Text that follows a character of more than one byte it reads as
    // UTF-8, past the character set the child chose (ESC ( 0, line drawing): so such text
    // begins a write of its own, wherever the reads ended.
    void interpret(std::string_view bytes) {
        for (std::size_t i = 1; i < bytes.size(); ++i) {
            if (static_cast<unsigned char>(bytes[i - 1]) < 0x80 ||
                static_cast<unsigned char>(bytes[i]) >= 0x80)
                continue;
            vterm_input_write(vt, bytes.data(), i);
            bytes.remove_prefix(i);
            i = 0;
        }
        vterm_input_write(vt, bytes.data(), bytes.size());
    }

    // Asks libvterm for the position, so `vt` must still exist: the destructor calls this before
    // vterm_free.
    void sync_cursor() {
        VTermPos pos{};
        vterm_state_get_cursorpos(state, &pos);
        screen.locate(std::clamp(pos.row + 1, 1, Screen::rows),
                      std::clamp(pos.col + 1, 1, width()));
    }
};

namespace {

ChildScreen::Impl& of(void* user) {
    return *static_cast<ChildScreen::Impl*>(user);
}

int on_glyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
    auto& s = of(user);
    if (!s.active) return 1;
    Pen p = s.pen();
    if (s.reverse()) std::swap(p.fg, p.bg);
    // A character with no code page 437 form shows as ?, a wide one as ? and a blank.
    const std::uint8_t glyph = info->width > 1 ? '?' : glyph_byte(info->chars[0]);
    s.put(pos.row + 1, pos.col + 1, Cell{glyph, p.fg, p.bg});
    // The blanks keep later text in the column where the child expects it; put drops those past
    // the right edge.
    for (int extra = 1; extra < info->width; ++extra)
        s.put(pos.row + 1, pos.col + 1 + extra, Cell{' ', p.fg, p.bg});
    return 1;
}

int on_cursor(VTermPos, VTermPos, int, void*) {
    // Followed at the end of every feed: a glyph written meanwhile moves the model's.
    return 1;
}

int on_scroll(VTermRect rect, int downward, int rightward, void* user) {
    auto& s = of(user);
    if (s.active) s.scroll(rect, downward, rightward);
    return 1;
}

int on_move(VTermRect dest, VTermRect src, void* user) {
    auto& s = of(user);
    if (s.active) s.move(dest, src);
    return 1;
}

int on_erase(VTermRect rect, int, void* user) {
    auto& s = of(user);
    if (s.active) s.fill(rect, s.pen());
    return 1;
}

int on_prop(VTermProp prop, VTermValue* value, void* user) {
    auto& s = of(user);
    if (!s.active) return 1;
    // Entering by 1049 or 1047, libvterm then clears the alternate screen; by 1049 it
    // saves the cursor before and restores it after leaving.
    if (prop == VTERM_PROP_ALTSCREEN) s.use_screen(value->boolean != 0);
    if (prop == VTERM_PROP_CURSORVISIBLE) s.screen.set_cursor_visible(value->boolean);
    return 1;
}

int on_pen(VTermAttr, VTermValue*, void* user) {
    // Only marks the cache stale, so a run of attribute changes costs one calculation, at the next
    // glyph, erase or scroll.
    of(user).pen_known = false;
    return 1;
}

int on_bell(void* user) {
    ++of(user).bells;
    return 1;
}

int on_line_info(int, const VTermLineInfo*, const VTermLineInfo*, void*) {
    return 1;
}

void on_output(const char* bytes, std::size_t length, void* user) {
    // Appended, since one write to libvterm can bring several pieces of answer.
    of(user).answer.append(bytes, length);
}

// libvterm keeps a pointer to this table, not a copy, so it has to outlive every terminal.
// Callbacks not set here stay null.
const VTermStateCallbacks callbacks = [] {
    VTermStateCallbacks c{};
    c.putglyph = on_glyph;
    c.movecursor = on_cursor;
    c.scrollrect = on_scroll;
    c.moverect = on_move;
    c.erase = on_erase;
    c.settermprop = on_prop;
    c.bell = on_bell;
    c.setpenattr = on_pen;
    c.setlineinfo = on_line_info;
    return c;
}();

}  // namespace

// The order matters: UTF-8 is chosen before the reset, which sets up the character encodings, and
// `active` goes on only after the reset and the cursor's placing.
ChildScreen::ChildScreen(Screen& screen) : impl_(std::make_unique<Impl>(screen)) {
    Impl& s = *impl_;
    s.vt = vterm_new(Screen::rows, screen.width());
    vterm_set_utf8(s.vt, 1);
    vterm_output_set_callback(s.vt, on_output, &s);
    s.state = vterm_obtain_state(s.vt);
    vterm_state_set_callbacks(s.state, &callbacks, &s);
    // A reset erases the whole terminal: the model keeps what it shows.
    vterm_state_reset(s.state, 1);
    // Starts libvterm's cursor where the model's is. The sequence counts from 1 as the model does:
    // row 5, column 12 gives ESC [5;12H.
    const std::string home = "\x1b[" + std::to_string(screen.cursor_row()) + ";" +
                             std::to_string(screen.cursor_column()) + "H";
    vterm_input_write(s.vt, home.data(), home.size());
    s.active = true;
    // Set directly, because what the reset reported about the cursor came while callbacks were
    // held off.
    screen.set_cursor_visible(true);
}

ChildScreen::~ChildScreen() {
    Impl& s = *impl_;
    s.active = false;
    s.sync_cursor();
    s.screen.set_colour(s.default_fg, s.default_bg, -1);
    s.screen.set_cursor_visible(s.cursor_was_visible);
    vterm_free(s.vt);
}

std::string ChildScreen::feed(std::string_view bytes) {
    Impl& s = *impl_;
    s.passed.clear();
    s.pen_known = false;
    s.switches.clear();
    s.bounds.pass(bytes, s.passed, s.switches);
    std::size_t done = 0;
    for (const SwitchAt& at : s.switches) {
        s.interpret(std::string_view(s.passed).substr(done, at.at - done));
        s.switch_screen(at.what);
        done = at.at;
    }
    s.interpret(std::string_view(s.passed).substr(done));
    s.sync_cursor();
    return std::exchange(s.answer, {});
}

// Reads and zeroes the count, so each bell is reported once.
int ChildScreen::take_bells() {
    return std::exchange(impl_->bells, 0);
}

}  // namespace console
