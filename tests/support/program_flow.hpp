// Runs a program flow on the virtual backend over temporary drives: C: and B: are
// temporary directories, the keys come from a script, and every frame is kept.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "services/console.hpp"
#include "services/virtual_backend.hpp"
#include "temp_dir.hpp"
#include "text/keys.hpp"
#include "text/screen_text.hpp"

namespace testing_support {

using console::Key;

inline const Key& enter = console::key_enter;
inline const Key& escape = console::key_escape;
inline const Key& backspace = console::key_backspace;
inline const Key f1 = console::scan_key(console::scan::f1);
inline const Key up = console::scan_key(console::scan::up);

// One key per byte of `text`.
std::vector<Key> keys(std::string_view text);
// Keys of several pieces in order: keys({"e", "report", enter}) types e, r, e, p, ...
std::vector<Key> keys(std::initializer_list<std::string_view> pieces);

// True when `screen` is the disk-command menu, back at 40 columns.
bool shows_menu(const console::Screen& screen);

class ProgramFlow {
  public:
    ProgramFlow();

    TempDir drive_c;
    TempDir drive_b;
    console::VirtualBackend backend;
    console::Disk disk;
    console::Console con;

    // Runs the disk-command program until the script ends (or it hands over).
    void run_diskcmd(const std::vector<Key>& script);

    // The screen as the user saw it when typing key `k` of the script (0-based).
    const console::Screen& frame(std::size_t k) const { return backend.frames().at(k); }
    // The first screen the user saw that shows `text` (UTF-8) on one of its rows; with
    // `after`, the first such screen past the first one that shows `after`. A test that
    // asks for a screen never shown fails, naming the text.
    const console::Screen& frame_showing(std::string_view text, std::string_view after = {}) const;
    // The screen when the script ran out.
    const console::Screen& last_frame() const { return backend.frames().back(); }
    bool handed_over() const { return !backend.hand_overs().empty(); }
    // The flow ended at the disk-command menu.
    bool at_menu() const { return shows_menu(last_frame()); }
};

// Rows `first` to `last` of a screen as UTF-8 text, trailing blanks cut, one per line.
std::string rows_text(const console::Screen& screen, int first, int last);

}  // namespace testing_support
