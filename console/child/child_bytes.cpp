// See child_bytes.hpp. The rules follow what libvterm 0.1.4 does with each byte, so that
// it is in the text whenever this is: only then can no sequence but those built here
// reach it.
#include "child/child_bytes.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "text/cp437.hpp"

namespace console {
namespace {

constexpr unsigned char esc = 0x1B;
constexpr int most_separators = 15;
constexpr int most_digits = 4;
// Bytes of one sequence kept: 16 arguments and their separators, a leader and room for
// intermediates. The rest of an over-long one is dropped up to its final byte.
constexpr std::size_t longest_sequence = 128;
// A repeat fills the screen at most.
constexpr long most_repeats = 80 * 25;

bool cancels(unsigned char b) {
    return b == 0x18 || b == 0x1A;  // CAN, SUB
}
bool is_final(unsigned char b) {
    return b >= 0x40 && b <= 0x7E;
}
bool is_intermediate(unsigned char b) {
    return b >= 0x20 && b <= 0x2F;
}
bool is_leader(unsigned char b) {
    return b >= 0x3C && b <= 0x3F;  // < = > ?
}

// A broken character, or a byte that begins none, as libvterm would show it.
constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

void ChildBytes::pass(std::string_view in, std::string& out, std::vector<SwitchAt>& switches) {
    switches_ = &switches;
    for (char ch : in) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == esc) {
            // An escape breaks off whatever was begun, as in libvterm, which is never
            // given part of a sequence.
            sequence_.clear();
            if (!character_.empty()) broken(out);
            escape_.assign(1, ch);
            state_ = State::escape;
            continue;
        }
        switch (state_) {
            case State::text:
                in_text(b, out);
                break;
            case State::escape:
                in_escape(b, out);
                break;
            case State::sequence:
                in_sequence(b, out);
                break;
            case State::dropped_string:
                // Up to the terminator (an escape) or a cancel, nothing of it is passed.
                if (cancels(b)) {
                    state_ = State::text;
                    out += static_cast<char>(b);
                }
                break;
        }
    }
    switches_ = nullptr;
}

// libvterm decodes a character split across two writes otherwise than one in a single
// write, a broken one otherwise again depending on where the writes end, and joins a
// combining character to the one before it only within a write (or not at the last
// column). So it is given whole, well-formed characters that take a cell each.
void ChildBytes::in_text(unsigned char b, std::string& out) {
    char32_t c = 0;
    if (!character_.empty()) {
        if (b >= 0x80 && b <= 0xBF) {
            character_ += static_cast<char>(b);
            const int taken = decode_utf8(character_, c);
            if (taken > 0) whole(c, out);
            if (taken < 0) broken(out);
            return;
        }
        broken(out);
    }
    const char byte = static_cast<char>(b);
    if (b < 0x80) {
        out += byte;
        if (b >= 0x20 && b != 0x7F) last_.assign(1, byte);
    } else if (decode_utf8(std::string_view(&byte, 1), c) == 0) {
        character_.assign(1, byte);
    } else {
        broken(out);
    }
}

void ChildBytes::whole(char32_t c, std::string& out) {
    if (takes_a_cell_(c)) {
        out += character_;
        last_ = std::move(character_);
    } else {
        // Joined to the character before, it would change nothing that shows: so too a
        // repeat of it.
        last_.clear();
    }
    character_.clear();
}

void ChildBytes::broken(std::string& out) {
    out += replacement;
    last_ = replacement;
    character_.clear();
}

// Controls inside an escape or a sequence are carried out as they come; a cancel also
// ends what was begun.
bool ChildBytes::control_inside(unsigned char b, std::string& out) {
    if (b >= 0x20) return false;
    if (cancels(b)) {
        sequence_.clear();
        state_ = State::text;
    }
    out += static_cast<char>(b);
    return true;
}

void ChildBytes::in_escape(unsigned char b, std::string& out) {
    if (control_inside(b, out)) return;
    // DEL and bytes above 127 are passed over.
    if (b >= 0x7F) return;
    if (is_intermediate(b)) {
        escape_ += static_cast<char>(b);
        return;
    }
    // After any intermediates, "[" still begins a control sequence.
    if (b == '[') {
        sequence_ = "\x1b[";
        state_ = State::sequence;
        plain_ = true;
        separators_ = digits_ = 0;
        return;
    }
    // A device control string (P), and the strings libvterm 0.1.4 does not know (X, ^,
    // _), are dropped whole, after intermediates too, as libvterm takes them: its answer
    // to a status request (DCS $ q) is not safe, and nothing in them draws.
    if (b == 'P' || b == 'X' || b == '^' || b == '_') {
        state_ = State::dropped_string;
        return;
    }
    out += escape_;
    out += static_cast<char>(b);
    state_ = State::text;
}

void ChildBytes::in_sequence(unsigned char b, std::string& out) {
    if (is_final(b)) {
        finish_sequence(b, out);
        return;
    }
    if (control_inside(b, out)) return;
    // DEL is passed over.
    if (b == 0x7F) return;
    const bool first = sequence_.size() == 2;
    // A byte above 127, or a leader past the start, breaks the sequence off: the byte
    // above 127 is text again, the leader is gone with it.
    if (b >= 0x80 || (is_leader(b) && !first)) {
        sequence_.clear();
        state_ = State::text;
        if (b >= 0x80) in_text(b, out);
        return;
    }
    if (b == ';' || b == ':') {
        if (separators_ == most_separators) return;
        ++separators_;
        digits_ = 0;
    } else if (b >= '0' && b <= '9') {
        if (digits_ == most_digits) return;
        ++digits_;
    } else {
        plain_ = false;  // a leader at the start, or an intermediate
    }
    if (sequence_.size() < longest_sequence) sequence_ += static_cast<char>(b);
}

void ChildBytes::finish_sequence(unsigned char final, std::string& out) {
    state_ = State::text;
    if ((final == 'h' || final == 'l') && set_modes(final, out)) return;
    if (final != 'b' || !plain_) {
        out += sequence_;
        out += static_cast<char>(final);
        sequence_.clear();
        return;
    }
    // A repeat: its first argument (missing or 0 is 1) times the last character.
    long count = 0;
    for (std::size_t i = 2; i < sequence_.size() && sequence_[i] >= '0' && sequence_[i] <= '9'; ++i)
        count = count * 10 + (sequence_[i] - '0');
    sequence_.clear();
    count = std::clamp(count, 1L, most_repeats);
    for (long i = 0; i < count; ++i)
        out += last_;
}

// A set or reset of modes (with `?`, the terminal's private ones), one sequence for each.
// False for one with anything but numbers and separators in it, which is passed as it is.
bool ChildBytes::set_modes(unsigned char final, std::string& out) {
    std::string_view modes = std::string_view(sequence_).substr(2);
    const bool private_mode = !modes.empty() && modes[0] == '?';
    if (private_mode) modes.remove_prefix(1);
    if (modes.find_first_not_of("0123456789;") != std::string_view::npos) return false;
    const bool set = final == 'h';
    for (std::size_t start = 0; start <= modes.size();) {
        const std::size_t end = std::min(modes.find(';', start), modes.size());
        const std::string_view mode = modes.substr(start, end - start);
        start = end + 1;
        int number = 0;  // of 4 digits at most
        for (char digit : mode)
            number = number * 10 + (digit - '0');
        // Mode 47 is switched outside libvterm, which does not know it.
        if (private_mode && number == 47) {
            switches_->push_back(
                {out.size(), set ? ScreenSwitch::to_alternate : ScreenSwitch::to_main});
            continue;
        }
        // An empty one names no mode.
        if (mode.empty()) continue;
        if (private_mode && number == 1047 && !set)
            switches_->push_back({out.size(), ScreenSwitch::clear_alternate});
        out += private_mode ? "\x1b[?" : "\x1b[";
        out += mode;
        out += static_cast<char>(final);
    }
    sequence_.clear();
    return true;
}

}  // namespace console
