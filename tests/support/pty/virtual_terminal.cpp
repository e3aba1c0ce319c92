// See virtual_terminal.hpp.
#include "virtual_terminal.hpp"

#include <vterm.h>

#include <utility>

#include "text/cp437.hpp"
#include "text/pc_colours.h"

namespace testing_support {
namespace {

// libvterm reports the ANSI index; the PC order swaps red and blue, brown and cyan.
int pc_colour(const VTermColor& c, bool foreground) {
    // The default test comes first because a default colour also carries a colour value, which
    // would otherwise be reported as if the program had drawn it.
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    if (!VTERM_COLOR_IS_INDEXED(&c) || c.indexed.idx > 15) return -2;
    // ANSI 1 (red) becomes PC 4, and ANSI 4 (blue) becomes PC 1.
    return console::swap_pc_ansi(c.indexed.idx);
}

// What libvterm reports through callbacks rather than through its screen.
struct Observed {
    std::string answer;
    bool cursor_visible = true;
    bool alt_screen = false;
    int bells = 0;
};

// Returning 1 accepts the property; libvterm does not store a property whose callback returns 0.
int on_prop(VTermProp prop, VTermValue* value, void* user) {
    auto* seen = static_cast<Observed*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) seen->cursor_visible = value->boolean != 0;
    if (prop == VTERM_PROP_ALTSCREEN) seen->alt_screen = value->boolean != 0;
    return 1;
}

int on_bell(void* user) {
    ++static_cast<Observed*>(user)->bells;
    return 1;
}

// May run several times during one feed, so it appends; the bytes carry a length and no
// terminating zero.
void on_output(const char* bytes, std::size_t length, void* user) {
    static_cast<Observed*>(user)->answer.append(bytes, length);
}

}  // namespace

// libvterm keeps pointers to `callbacks` and `seen`, so both must stay at one address for as long
// as `vt` lives.
struct VirtualTerminal::Impl {
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    VTermScreenCallbacks callbacks{};
    Observed seen;
};

// libvterm takes rows before columns. The callbacks are set before the reset, so the properties
// the reset announces reach `seen`.
VirtualTerminal::VirtualTerminal(int columns, int rows)
    : impl_(std::make_unique<Impl>()), columns_(columns), rows_(rows) {
    impl_->vt = vterm_new(rows, columns);
    vterm_set_utf8(impl_->vt, 1);
    vterm_output_set_callback(impl_->vt, on_output, &impl_->seen);
    impl_->screen = vterm_obtain_screen(impl_->vt);
    impl_->callbacks.settermprop = on_prop;
    impl_->callbacks.bell = on_bell;
    vterm_screen_set_callbacks(impl_->screen, &impl_->callbacks, &impl_->seen);
    // Without this libvterm refuses the switch to the alternate screen, and alt_screen() would
    // stay false.
    vterm_screen_enable_altscreen(impl_->screen, 1);
    vterm_screen_reset(impl_->screen, 1);
}

// The screen belongs to `vt` and is freed with it.
VirtualTerminal::~VirtualTerminal() {
    vterm_free(impl_->vt);
}

std::string VirtualTerminal::feed(std::string_view bytes) {
    vterm_input_write(impl_->vt, bytes.data(), bytes.size());
    vterm_screen_flush_damage(impl_->screen);
    // Hands over the answer and empties it, so the next feed does not return the same bytes again.
    return std::exchange(impl_->seen.answer, {});
}

void VirtualTerminal::resize(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
    vterm_set_size(impl_->vt, rows, columns);
    vterm_screen_flush_damage(impl_->screen);
}

// Positions from 1 become libvterm's from 0. One outside the screen reads as a blank in default
// colours, so callers need no bounds check.
TermCell VirtualTerminal::cell(int row, int column) const {
    TermCell out;
    VTermScreenCell c{};
    if (row < 1 || row > rows_ || column < 1 || column > columns_ ||
        !vterm_screen_get_cell(impl_->screen, VTermPos{row - 1, column - 1}, &c)) {
        out.text = " ";
        return out;
    }
    // A cell may hold a base character and combining marks; a zero ends the list unless every slot
    // is used.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i)
        console::append_utf8(out.text, static_cast<char32_t>(c.chars[i]));
    if (out.text.empty()) out.text = " ";
    out.fg = pc_colour(c.fg, true);
    out.bg = pc_colour(c.bg, false);
    out.bold = c.attrs.bold != 0;
    return out;
}

std::string VirtualTerminal::row_text(int row) const {
    std::string out;
    for (int c = 1; c <= columns_; ++c)
        out += cell(row, c).text;
    // Spaces the program printed at the end are cut like empty cells, so a blank row gives "".
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::string VirtualTerminal::screen_text() const {
    std::string out;
    for (int r = 1; r <= rows_; ++r) {
        out += row_text(r);
        // Blank rows keep their newline, so 25 rows always give 24 newlines and line numbers match
        // screen rows.
        if (r < rows_) out += '\n';
    }
    return out;
}

// Searches row by row, so text that wraps onto the next row is not found.
bool VirtualTerminal::contains(std::string_view utf8) const {
    for (int r = 1; r <= rows_; ++r)
        if (row_text(r).find(utf8) != std::string::npos) return true;
    return false;
}

int VirtualTerminal::cursor_row() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
    return pos.row + 1;
}

int VirtualTerminal::cursor_column() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
    return pos.col + 1;
}

bool VirtualTerminal::cursor_visible() const {
    return impl_->seen.cursor_visible;
}
bool VirtualTerminal::alt_screen() const {
    return impl_->seen.alt_screen;
}
int VirtualTerminal::bells() const {
    return impl_->seen.bells;
}

}  // namespace testing_support
