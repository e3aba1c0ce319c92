// See program_flow.hpp.
#include "program_flow.hpp"

#include <stdexcept>

#include "diskcmd.hpp"

namespace testing_support {
namespace {

// Feeds a script of keys to the disk-command program over two temporary directories, then searches
// the frames the backend kept. The script has to be typed before the program runs, and the frame
// searches look at whatever runs came before them.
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

std::vector<Key> keys(std::initializer_list<std::string_view> pieces) {
    std::vector<Key> out;
    for (std::string_view piece : pieces) {
        // A piece that is one whole key (Enter, Escape, a two-character key) stays whole.
        if (piece.size() == 2 && piece[0] == '\0') {
            // Split by bytes, a NUL and its scan code would arrive as two separate keys.
            out.emplace_back(piece);
            continue;
        }
        for (const Key& k : keys(piece))
            out.push_back(k);
    }
    return out;
}

// The directories are declared ahead of `disk`, so they exist when its drive table is built from
// their paths.
ProgramFlow::ProgramFlow() : disk(make_drives(drive_c, drive_b)), con(backend, disk) {}

// Both exceptions are normal ends of a run; anything else thrown reaches the test.
void ProgramFlow::run_diskcmd(const std::vector<Key>& script) {
    backend.type(script);
    try {
        diskcmd::run(con);
    } catch (const console::ScriptEnded&) {
    } catch (const console::HandedOver&) {
    }
}

const console::Screen& ProgramFlow::frame_showing(std::string_view text,
                                                  std::string_view after) const {
    const auto& frames = backend.frames();
    const auto shows = [](const console::Screen& s, std::string_view wanted) {
        for (int row = 1; row <= console::Screen::rows; ++row)
            if (console::row_utf8(s, row).find(wanted) != std::string::npos) return true;
        return false;
    };
    std::size_t k = 0;
    if (!after.empty()) {
        // With `after` first shown on frame 3, the search for `text` starts at frame 4. If `after`
        // is never shown, k ends past the last frame, the second loop does not run and the throw
        // below follows.
        while (k < frames.size() && !shows(frames[k], after))
            ++k;
        ++k;
    }
    for (; k < frames.size(); ++k)
        if (shows(frames[k], text)) return frames[k];
    throw std::runtime_error("no screen shows \"" + std::string(text) + "\"" +
                             (after.empty() ? "" : " after \"" + std::string(after) + "\""));
}

bool shows_menu(const console::Screen& screen) {
    // The width is part of the test, so the same title on an 80-column screen does not count.
    return screen.width() == 40 && console::row_utf8(screen, 7) == "       Disk Command Menu";
}

std::string rows_text(const console::Screen& screen, int first, int last) {
    std::string out;
    for (int r = first; r <= last; ++r) {
        out += console::row_utf8(screen, r);
        if (r < last) out += '\n';
    }
    return out;
}

}  // namespace testing_support
