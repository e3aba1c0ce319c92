// See key_decoder.hpp. The sequence tables are data: one row per terminal form.
#include "terminal/key_decoder.hpp"

#include <algorithm>
#include <array>

#include "text/cp437.hpp"

namespace console {
namespace {

constexpr char esc = '\x1b';

// CSI <number> ~ : the VT220 editing keypad and function keys, with rxvt's Home/End.
struct TildeKey {
    int number;
    std::uint8_t scan;
};
constexpr std::array<TildeKey, 20> tilde_keys = {{
    {1, scan::home},    {2, scan::insert},    {3, scan::del},     {4, scan::end},
    {5, scan::page_up}, {6, scan::page_down}, {7, scan::home},    {8, scan::end},
    {11, scan::f1},     {12, scan::f1 + 1},   {13, scan::f1 + 2}, {14, scan::f1 + 3},
    {15, scan::f1 + 4}, {17, scan::f1 + 5},   {18, scan::f1 + 6}, {19, scan::f1 + 7},
    {20, scan::f1 + 8}, {21, scan::f1 + 9},   {23, scan::f11},    {24, scan::f12},
}};

// CSI or SS3 with a letter: cursor keys, Home/End and F1-F4 (xterm sends F1-F4 as SS3,
// and as CSI 1;m P-S with a modifier).
struct LetterKey {
    char final;
    std::uint8_t scan;
};
constexpr std::array<LetterKey, 11> letter_keys = {{
    {'A', scan::up},
    {'B', scan::down},
    {'C', scan::right},
    {'D', scan::left},
    {'H', scan::home},
    {'F', scan::end},
    {'P', scan::f1},
    {'Q', scan::f1 + 1},
    {'R', scan::f1 + 2},
    {'S', scan::f1 + 3},
    {'Z', scan::shift_tab},
}};

// Alt with a letter or digit, sent as Escape and the key in one burst: the PC's scan code
// for the key's place, counted along each row of the keyboard.
struct AltRow {
    std::string_view keys;
    std::uint8_t first;
};
constexpr std::array<AltRow, 4> alt_rows = {{
    {"QWERTYUIOP", scan::alt_q},
    {"ASDFGHJKL", scan::alt_a},
    {"ZXCVBNM", scan::alt_z},
    {"1234567890", scan::alt_1},
}};

// The linux console's F1-F5: CSI [ A to CSI [ E.
constexpr char linux_f_first = 'A';
constexpr char linux_f_last = 'E';

// Longer than any key a terminal sends; a run past it is noise, dropped in one piece.
constexpr std::size_t longest_sequence = 32;
// Longer than a terminal's answer to the version request (DCS > | text ST).
constexpr std::size_t longest_answer = 64;

KeyStep key_of(std::size_t length, Key key) {
    return {KeyStep::Kind::key, length, std::move(key)};
}
KeyStep skip(std::size_t length) {
    return {KeyStep::Kind::skip, length, {}};
}
KeyStep more() {
    return {KeyStep::Kind::more, 0, {}};
}
KeyStep unknown_key(std::size_t length) {
    return key_of(length, scan_key(scan::unknown));
}

bool is_final(unsigned char b) {
    return b >= 0x40 && b <= 0x7E;
}
bool is_parameter(unsigned char b) {
    return b >= 0x30 && b <= 0x3F;
}
bool is_intermediate(unsigned char b) {
    return b >= 0x20 && b <= 0x2F;
}

// The first parameter: digits up to the first ';' (a modifier may follow), 1 when empty,
// -1 when the parameters are not plain numbers (a private marker such as '?' or '<').
int first_parameter(std::string_view parameters) {
    int value = 0;
    bool any = false;
    for (char c : parameters) {
        if (c == ';') break;
        if (c < '0' || c > '9') return -1;
        value = std::min(value * 10 + (c - '0'), 10000);
        any = true;
    }
    for (char c : parameters)
        if (!(c == ';' || (c >= '0' && c <= '9'))) return -1;
    return any ? value : 1;
}

std::optional<std::uint8_t> alt_scan(char c) {
    const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    for (const AltRow& row : alt_rows)
        if (const auto at = row.keys.find(upper); at != std::string_view::npos)
            return static_cast<std::uint8_t>(row.first + at);
    return std::nullopt;
}

std::optional<std::uint8_t> letter_scan(char final) {
    for (const LetterKey& k : letter_keys)
        if (k.final == final) return k.scan;
    return std::nullopt;
}

// The bracketed paste's marks, which are no keys: CSI 200 ~ and CSI 201 ~.
constexpr int paste_start = 200;
constexpr int paste_end = 201;

// A complete CSI or SS3 sequence of `length` bytes to its key, or a skip. A key form
// with plain numbers that names no key known here is still a key a user pressed.
KeyStep sequence_key(std::string_view bytes, bool csi, std::string_view parameters,
                     bool intermediates, char final, std::size_t length) {
    const int number = first_parameter(parameters);
    // Device attributes answers: what the terminal says of itself, never a key; and its
    // status, "ready" or "malfunction", which says it has read all that came before.
    const bool attributes =
        final == 'c' && !parameters.empty() && (parameters[0] == '?' || parameters[0] == '>');
    const bool status = final == 'n' && (parameters == "0" || parameters == "3");
    if (csi && !intermediates && (attributes || status))
        return {KeyStep::Kind::answer, length, Key(bytes.substr(0, length))};
    if (intermediates || number < 0) return skip(length);
    if (csi && final == '~') {
        for (const TildeKey& k : tilde_keys)
            if (k.number == number) return key_of(length, scan_key(k.scan));
        if (number == paste_start || number == paste_end) return skip(length);
        return unknown_key(length);
    }
    if (auto code = letter_scan(final)) return key_of(length, scan_key(*code));
    return unknown_key(length);
}

// ESC [ or ESC O, then parameters, intermediates and a final byte.
KeyStep decode_sequence(std::string_view bytes, bool timed_out) {
    const bool csi = bytes[1] == '[';
    std::size_t i = 2;
    if (csi && bytes.size() > 2 && bytes[2] == '[') {
        if (bytes.size() == 3) return timed_out ? skip(3) : more();
        const char f = bytes[3];
        if (f >= linux_f_first && f <= linux_f_last)
            return key_of(4, scan_key(static_cast<std::uint8_t>(scan::f1 + (f - linux_f_first))));
        return is_final(static_cast<unsigned char>(f)) ? unknown_key(4) : skip(3);
    }
    while (i < bytes.size() && is_parameter(static_cast<unsigned char>(bytes[i])))
        ++i;
    const std::size_t parameters_end = i;
    // rxvt ends its Shift forms of the editing keys with '$' (CSI 2 $ is Shift+Insert),
    // a byte that would otherwise wait for a final one.
    if (csi && i > 2 && i < bytes.size() && i + 1 <= longest_sequence && bytes[i] == '$' &&
        first_parameter(bytes.substr(2, i - 2)) >= 0)
        return unknown_key(i + 1);
    while (i < bytes.size() && is_intermediate(static_cast<unsigned char>(bytes[i])))
        ++i;
    if (i == bytes.size()) {
        if (i >= longest_sequence) return skip(i);
        if (!timed_out) return more();
        // Escape then '[' or 'O' typed by hand: the Escape key, then that character.
        return i == 2 ? key_of(1, Key(1, esc)) : skip(i);
    }
    const auto last = static_cast<unsigned char>(bytes[i]);
    // Anything else inside a sequence breaks it off; that byte is decoded afresh.
    if (!is_final(last)) return skip(i);
    // Past the longest a key can be it is noise, however it arrived.
    if (i + 1 > longest_sequence) return skip(i + 1);
    return sequence_key(bytes, csi, bytes.substr(2, parameters_end - 2), parameters_end != i,
                        static_cast<char>(last), i + 1);
}

// ESC P: Alt+P alone, or with '>' after it a terminal's version answer, up to ST.
KeyStep decode_dcs(std::string_view bytes, bool timed_out) {
    const Key alt_p = scan_key(static_cast<std::uint8_t>(scan::alt_q + 9));
    if (bytes.size() == 2) return timed_out ? key_of(2, alt_p) : more();
    if (bytes[2] != '>') return key_of(2, alt_p);
    // Only the first longest_answer bytes are looked at, so an answer's end that came
    // later is noise whether it came in that read or a later one.
    const std::size_t looked_at = std::min(bytes.size(), longest_answer);
    for (std::size_t i = 3; i + 1 < looked_at; ++i)
        if (bytes[i] == esc)
            return bytes[i + 1] == '\\'
                       ? KeyStep{KeyStep::Kind::answer, i + 2, Key(bytes.substr(0, i + 2))}
                       : skip(i);
    // Past the longest an answer can be it is noise, however it arrived.
    if (bytes.size() >= longest_answer) return skip(longest_answer);
    return timed_out ? skip(bytes.size()) : more();
}

KeyStep decode_control(unsigned char b) {
    switch (b) {
        case 0x00:
            return key_of(1, Key(1, ' '));  // Ctrl+Space: a blank, as on the PC
        case 0x08:
        case 0x7F:
            return key_of(1, Key(1, '\b'));
        case 0x0A:
        case 0x0D:
            return key_of(1, Key(1, '\r'));
        default:
            return key_of(1, Key(1, static_cast<char>(b)));
    }
}

}  // namespace

KeyStep decode_key_step(std::string_view bytes, bool timed_out) {
    const auto b = static_cast<unsigned char>(bytes[0]);
    if (b == esc) {
        if (bytes.size() == 1) return timed_out ? key_of(1, Key(1, esc)) : more();
        // Escape O alone is Alt+O; with more after it, a key's sequence.
        const bool alt_o = bytes[1] == 'O' && bytes.size() == 2 && timed_out;
        if (bytes[1] == '[' || (bytes[1] == 'O' && !alt_o))
            return decode_sequence(bytes, timed_out);
        if (bytes[1] == 'P') return decode_dcs(bytes, timed_out);
        if (const auto alt = alt_scan(bytes[1])) return key_of(2, scan_key(*alt));
        return key_of(1, Key(1, esc));
    }
    if (b < 0x20 || b == 0x7F) return decode_control(b);
    if (b < 0x80) return key_of(1, Key(1, static_cast<char>(b)));
    char32_t c = 0;
    const int length = decode_utf8(bytes, c);
    if (length == 0) return timed_out ? skip(bytes.size()) : more();
    if (length < 0) return skip(1);
    const int code = cp437_from_unicode(c);
    const auto size = static_cast<std::size_t>(length);
    // The glyphs of the codes 1 to 31 are text: typed, they must not act as control keys.
    if (code < 0x20) return skip(size);
    return key_of(size, Key(1, static_cast<char>(code)));
}

void KeyDecoder::push(char byte, Millis at) {
    // A byte too late to belong to what is held is typed on its own: Escape then a key
    // typed later stays Escape, and the rest of a cut-off sequence is a key again.
    if (at - last_byte_ >= escape_wait) {
        cut_ = Cut::none;
        settled_ = buffer_.size();
    }
    buffer_ += byte;
    last_byte_ = at;
}

void KeyDecoder::drop(std::size_t length) {
    buffer_.erase(0, length);
    settled_ = settled_ > length ? settled_ - length : 0;
}

void KeyDecoder::skip_cut_rest() {
    while (cut_ == Cut::in_answer && !buffer_.empty()) {
        if (buffer_[0] != esc) {
            drop(1);
            continue;
        }
        // Its terminator may still be coming; any other byte after the Escape ends the
        // answer, and the Escape is decoded afresh.
        if (buffer_.size() == 1) return;
        if (buffer_[1] == '\\') drop(2);
        cut_ = Cut::none;
    }
    while (cut_ != Cut::none && !buffer_.empty()) {
        // The same rule as for a whole sequence: parameters, then intermediates, then a
        // final byte; any other byte breaks it off and is decoded afresh.
        const auto b = static_cast<unsigned char>(buffer_[0]);
        const bool goes_on =
            (is_parameter(b) && cut_ == Cut::in_parameters) || is_intermediate(b) || is_final(b);
        if (!goes_on) {
            cut_ = Cut::none;
            break;
        }
        cut_ = is_final(b) ? Cut::none : is_intermediate(b) ? Cut::in_intermediates : cut_;
        drop(1);
    }
}

std::optional<Key> KeyDecoder::next(Millis now) {
    const bool timed_out = now - last_byte_ >= escape_wait;
    waiting_ = false;
    // A sequence cut off at its longest goes on being dropped up to its final byte.
    for (;;) {
        skip_cut_rest();
        if (buffer_.empty()) break;
        if (after_cr_ && buffer_[0] == '\n') {
            after_cr_ = false;
            drop(1);
            continue;
        }
        // Bytes held before a late one are decoded as if nothing had followed them.
        const bool settled = settled_ > 0;
        const std::string_view held =
            settled ? std::string_view(buffer_).substr(0, settled_) : std::string_view(buffer_);
        KeyStep step = decode_key_step(held, timed_out || settled);
        if (step.kind == KeyStep::Kind::more) {
            waiting_ = true;
            return std::nullopt;
        }
        after_cr_ = step.kind == KeyStep::Kind::key && step.length == 1 && buffer_[0] == '\r';
        // Cut off at its longest, its rest still to come: a version answer's up to its
        // terminator; a CSI or SS3 sequence's, when every byte held was skipped and no
        // final byte came, up to that.
        if (step.kind == KeyStep::Kind::skip && !settled) {
            const auto last = static_cast<unsigned char>(buffer_.back());
            if (buffer_.starts_with("\x1bP>")) {
                if (step.length == longest_answer) cut_ = Cut::in_answer;
            } else if (step.length >= longest_sequence && step.length == buffer_.size() &&
                       buffer_[0] == esc && !is_final(last)) {
                cut_ = is_intermediate(last) ? Cut::in_intermediates : Cut::in_parameters;
            }
        }
        drop(step.length);
        if (step.kind == KeyStep::Kind::answer) answers_.push_back(std::move(step.key));
        if (step.kind == KeyStep::Kind::key) return std::move(step.key);
    }
    return std::nullopt;
}

void KeyDecoder::pull_answers() {
    std::size_t i = 0;
    while (i < buffer_.size()) {
        KeyStep step = decode_key_step(std::string_view(buffer_).substr(i), false);
        if (step.kind == KeyStep::Kind::more) break;
        if (step.kind != KeyStep::Kind::answer) {
            i += step.length;
            continue;
        }
        answers_.push_back(std::move(step.key));
        buffer_.erase(i, step.length);
        if (settled_ > i) settled_ = settled_ > i + step.length ? settled_ - step.length : i;
    }
}

bool KeyDecoder::answer_begun() const {
    for (std::string_view start : {"\x1b[?", "\x1b[>", "\x1bP>", "\x1b[0n", "\x1b[3n"}) {
        const std::size_t n = std::min(start.size(), buffer_.size());
        if (n > 0 && std::string_view(buffer_).substr(0, n) == start.substr(0, n)) return true;
    }
    return false;
}

std::string KeyDecoder::take_unread() {
    // The rest of a cut-off sequence is no key for the next reader either.
    skip_cut_rest();
    std::string unread;
    unread.swap(buffer_);
    if (after_cr_ && !unread.empty() && unread[0] == '\n') unread.erase(0, 1);
    waiting_ = false;
    after_cr_ = false;
    cut_ = Cut::none;
    settled_ = 0;
    return unread;
}

}  // namespace console
