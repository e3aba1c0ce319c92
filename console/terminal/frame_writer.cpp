// See frame_writer.hpp. Every choice between byte sequences is made by length where it
// is made, in the cell diff and the cursor plan; only a repaint from a clear, which
// changes everything after it, is drawn both ways here and the shorter kept.
#include "terminal/frame_writer.hpp"

#include "terminal/cell_diff.hpp"
#include "terminal/viewport.hpp"

namespace console {

struct FrameWriter::Parts {
    explicit Parts(const TerminalTraits& t) : traits(t) {}
    TerminalTraits traits;
    Viewport viewport;
    CellDiff shown{viewport.grid(), traits};
};

FrameWriter::FrameWriter(TerminalTraits traits) : parts_(std::make_unique<Parts>(traits)) {}
FrameWriter::~FrameWriter() = default;
FrameWriter::FrameWriter(FrameWriter&&) noexcept = default;
FrameWriter& FrameWriter::operator=(FrameWriter&&) noexcept = default;

void FrameWriter::set_terminal_size(int columns, int rows) {
    if (parts_->viewport.set_size(columns, rows)) invalidate();
}

int FrameWriter::terminal_columns() const {
    return parts_->viewport.grid().columns;
}

int FrameWriter::terminal_rows() const {
    return parts_->viewport.grid().rows;
}

void FrameWriter::set_traits(const TerminalTraits& traits) {
    TerminalTraits& now = parts_->traits;
    const CellDiff& shown = parts_->shown;
    const bool lost_repeat = now.repeat && !traits.repeat && shown.repeated();
    const bool lost_erase =
        now.erases_in_colour && !traits.erases_in_colour && shown.erased_in_colour();
    const bool other = traits.utf8 != now.utf8 || traits.eight_colours != now.eight_colours ||
                       traits.monochrome != now.monochrome ||
                       traits.last_cell_scrolls != now.last_cell_scrolls;
    now = traits;
    if (lost_repeat || lost_erase || other) invalidate();
}

const TerminalTraits& FrameWriter::traits() const {
    return parts_->traits;
}

std::optional<FrameWriter::Window> FrameWriter::window(const Screen& screen) const {
    return parts_->viewport.window(screen, parts_->traits);
}

bool FrameWriter::fits(int width) const {
    return parts_->viewport.fits(width);
}

int FrameWriter::left_margin(int width) const {
    return parts_->viewport.left_margin(width);
}

int FrameWriter::top_margin() const {
    return parts_->viewport.top_margin();
}

void FrameWriter::invalidate() {
    parts_->shown.forget();
}

std::string FrameWriter::notice(const Screen& screen) const {
    return parts_->viewport.notice(screen, parts_->traits);
}

void FrameWriter::frame(const Screen& screen, std::string& out) {
    const Target& want = parts_->viewport.target(screen, parts_->traits);
    CellDiff& shown = parts_->shown;
    if (!shown.valid()) {
        shown.draw(want, true, out);
        return;
    }
    // Nothing changed: no byte at all, without a look at each cell's way.
    if (shown.shows(want)) return;
    // A repaint from a clear needs only the pen, the cursor and what was used as they are
    // now, not the cells.
    CellDiff cleared = shown.without_cells();
    std::string bytes;
    shown.draw(want, false, bytes);
    // When most of the terminal changed, clearing first can be shorter.
    constexpr std::size_t worth_trying_clear = 64;
    if (bytes.size() > worth_trying_clear) {
        std::string clear_bytes;
        cleared.draw(want, true, clear_bytes);
        if (clear_bytes.size() < bytes.size()) {
            shown = std::move(cleared);
            bytes.swap(clear_bytes);
        }
    }
    out += bytes;
}

}  // namespace console
