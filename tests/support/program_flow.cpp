// See program_flow.hpp.
#include "program_flow.hpp"

#include "diskcmd.hpp"

namespace testing_support {
namespace {

// Sets up a console over two temporary directories, as drive C and drive B, feeds it scripted keys
// and offers helpers to check the resulting screen.
console::DriveTable make_drives(const TempDir& c, const TempDir& b) {
    console::DriveTable drives(c.str());
    drives.map('B', b.str());
    return drives;
}

}  // namespace

std::vector<Key> keys(std::string_view text) {
    std::vector<Key> out;
    for (char c : text)
        out.emplace_back(1, c);
    return out;
}

// Splits each piece into one-character keys, except a two-character one that begins with NUL. Such
// a piece needs an explicit length, as with a `sv` literal, because a plain literal converts to a
// view that ends at the NUL.
std::vector<Key> keys(std::initializer_list<std::string_view> pieces) {
    std::vector<Key> out;
    for (std::string_view piece : pieces) {
        // A piece that is one whole key (Enter, Escape, a two-character key) stays whole.
        if (piece.size() == 2 && piece[0] == '\0') {
            out.emplace_back(piece);
            continue;
        }
        for (const Key& k : keys(piece))
            out.push_back(k);
    }
    return out;
}

ProgramFlow::ProgramFlow() : disk(make_drives(drive_c, drive_b)), con(backend, disk) {}

void ProgramFlow::run_diskcmd(const std::vector<Key>& script) {
    backend.type(script);
    // Running out of script and handing over both count as normal ends; other exceptions reach the
    // test.
    try {
        diskcmd::run(con);
    } catch (const console::ScriptEnded&) {
    } catch (const console::HandedOver&) {
    }
}

bool shows_menu(const console::Screen& screen) {
    return screen.width() == 40 && console::row_utf8(screen, 7) == "       Disk Command Menu";
}

// Both ends are included, with no newline after the last row; `first` above `last` gives an empty
// string.
std::string rows_text(const console::Screen& screen, int first, int last) {
    std::string out;
    for (int r = first; r <= last; ++r) {
        out += console::row_utf8(screen, r);
        if (r < last) out += '\n';
    }
    return out;
}

}  // namespace testing_support
