// What a child's output goes through before libvterm interprets it. libvterm 0.1.4
// writes past its 16 arguments of a control sequence when given more, and its repeat
// (CSI b) runs for ever after a character of no width, or on whatever its memory holds
// before any character; any child could send either. So a control sequence reaches
// libvterm only whole, with at most 16 arguments of at most 4 digits (no screen of 25
// rows needs more) and without the bytes libvterm would pass over or break it off at,
// and a repeat becomes the character itself, written that many times. Device control
// strings, whose status request libvterm answers unsafely, never reach it. No I/O; the
// state carries across writes.
#pragma once

#include <string>
#include <string_view>

namespace console {

class ChildBytes {
  public:
    // Appends to `out` what `in` becomes.
    void pass(std::string_view in, std::string& out);

  private:
    void in_text(unsigned char b, std::string& out);
    void in_escape(unsigned char b, std::string& out);
    bool control_inside(unsigned char b, std::string& out);
    void in_sequence(unsigned char b, std::string& out);
    void finish_sequence(unsigned char final, std::string& out);

    enum class State { text, escape, sequence, dropped_string };
    State state_ = State::text;
    std::string escape_;    // ESC and its intermediates, held until the final byte
    std::string sequence_;  // a control sequence so far, from ESC [ on
    bool plain_ = true;     // no leader or intermediate in it: a repeat if it ends in b
    int separators_ = 0;
    int digits_ = 0;
    std::string last_;       // the last character written, as UTF-8
    std::string character_;  // a UTF-8 character begun in the text
};

}  // namespace console
