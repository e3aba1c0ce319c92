// What a child's output goes through before libvterm interprets it. libvterm 0.1.4
// writes past its 16 arguments of a control sequence when given more, and its repeat
// (CSI b) runs for ever after a character of no width, or on whatever its memory holds
// before any character; any child could send either. So a control sequence reaches
// libvterm only whole, with at most 16 arguments of at most 4 digits (no screen of 25
// rows needs more) and without the bytes libvterm would pass over or break it off at,
// and a repeat becomes the character itself, written that many times. Device control
// strings, whose status request libvterm answers unsafely, never reach it. Text reaches
// it as whole characters that take a cell each: one split across two reads is held
// until it is whole, a broken one becomes U+FFFD, and one that takes no cell of its own
// (a combining mark) is dropped, so that where the reads end never changes the screen.
// libvterm sets or resets only the first mode a sequence names, so each mode goes in a
// sequence of its own, and the switches of screen it does not report are told apart
// here. No I/O; the state carries across writes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace console {

// A switch between the main and the alternate screen that libvterm 0.1.4 does not report:
// mode 47 it does not know, and it does not say that leaving by mode 1047 clears the
// alternate screen first.
enum class ScreenSwitch { to_alternate, to_main, clear_alternate };
struct SwitchAt {
    std::size_t at;  // where in the output it falls
    ScreenSwitch what;
};

class ChildBytes {
  public:
    // `takes_a_cell` says whether libvterm gives a character a cell of its own.
    explicit ChildBytes(std::function<bool(char32_t)> takes_a_cell)
        : takes_a_cell_(std::move(takes_a_cell)) {}

    // Appends to `out` what `in` becomes, and to `switches` the switches in it.
    void pass(std::string_view in, std::string& out, std::vector<SwitchAt>& switches);

  private:
    void in_text(unsigned char b, std::string& out);
    // A character complete in `character_`, and one broken off or a byte that begins none.
    void whole(char32_t c, std::string& out);
    void broken(std::string& out);
    void in_escape(unsigned char b, std::string& out);
    bool control_inside(unsigned char b, std::string& out);
    void in_sequence(unsigned char b, std::string& out);
    void finish_sequence(unsigned char final, std::string& out);
    bool set_modes(unsigned char final, std::string& out);

    std::function<bool(char32_t)> takes_a_cell_;
    enum class State { text, escape, sequence, dropped_string };
    State state_ = State::text;
    std::string escape_;    // ESC and its intermediates, held until the final byte
    std::string sequence_;  // a control sequence so far, from ESC [ on
    bool plain_ = true;     // no leader or intermediate in it: a repeat if it ends in b
    int separators_ = 0;
    int digits_ = 0;
    std::string last_;       // the last character written, as UTF-8
    std::string character_;  // a UTF-8 character begun in the text, not passed yet
    std::vector<SwitchAt>* switches_ = nullptr;  // while `pass` runs
};

}  // namespace console
