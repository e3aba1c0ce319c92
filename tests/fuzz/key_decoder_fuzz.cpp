// Fuzzes terminal input into PC keys: decode_key_step on the raw bytes at both timings,
// and KeyDecoder fed the same bytes all at once, one at a time, and with fuzzed gaps
// between them. Every key must have a form a program can get, a split that takes no
// time must not change the keys, a terminal's status answer after them must be no key,
// and the decoder must never hold bytes without bound or keep any once the Escape wait
// has passed. The same bytes made text (what a paste or typing sends: no control
// characters) must give text keys only, never a control key or a key without a
// character code.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "terminal/key_decoder.hpp"
#include "text/printable.hpp"

namespace {

using console::Key;
using console::KeyDecoder;
using console::KeyStep;
using Millis = KeyDecoder::Millis;
using fuzz::check;

// The scan codes a key without a character code can carry: F1-F12, the cursor and
// editing keys, Shift+Tab, Alt with a letter (three rows) or a digit, and 0 for a key
// read whole but not known.
constexpr std::uint8_t scan_codes[] = {
    0,  59, 60, 61, 62, 63, 64, 65, 66, 67, 68,  133, 134, 71,  72,  73,  75,  77,  79,  80,
    81, 82, 83, 15, 16, 17, 18, 19, 20, 21, 22,  23,  24,  25,  30,  31,  32,  33,  34,  35,
    36, 37, 38, 44, 45, 46, 47, 48, 49, 50, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129};

// Longer than any key or terminal's answer, plus a cut-off character: what may wait for
// the rest of one.
constexpr std::size_t most_held = 72;

void check_key(const Key& key) {
    if (key.size() == 2) {
        check(key[0] == '\0', "a two-character key starts with code 0");
        const auto code = static_cast<std::uint8_t>(key[1]);
        check(std::find(std::begin(scan_codes), std::end(scan_codes), code) != std::end(scan_codes),
              "a two-character key carries a known scan code: " + fuzz::escaped(key));
        return;
    }
    check(key.size() == 1, "a key is one or two characters: " + fuzz::escaped(key));
    const auto code = static_cast<unsigned char>(key[0]);
    // NUL is never a key of its own and LF is Enter (13). 127 is a key too: the house
    // sign gives it, while the terminal's DEL byte is Backspace (checked in check_step).
    check(code != 0 && code != '\n', "a character key: " + fuzz::escaped(key));
}

void check_step(std::string_view bytes, bool timed_out) {
    const KeyStep step = console::decode_key_step(bytes, timed_out);
    if (step.kind == KeyStep::Kind::more) {
        check(!timed_out, "after the wait nothing is left waiting for more bytes");
        return;
    }
    check(step.length >= 1 && step.length <= bytes.size(), "a step takes bytes it was given");
    if (step.kind == KeyStep::Kind::key) {
        check_key(step.key);
        if (bytes[0] == '\x7F')
            check(step.key == "\b", "the terminal's DEL is Backspace: " + fuzz::escaped(bytes));
    }
    // Bytes that come after the decided ones cannot change what was decided.
    if (!timed_out) {
        const KeyStep longer = console::decode_key_step(std::string(bytes) + "\x1b", false);
        check(longer.kind == step.kind && longer.length == step.length && longer.key == step.key,
              "a decided key stays decided when more bytes follow: " + fuzz::escaped(bytes));
    }
}

// Takes every key the decoder gives at `now`, checking what it holds meanwhile.
void take_keys(KeyDecoder& decoder, Millis now, std::vector<Key>& keys) {
    while (auto key = decoder.next(now)) {
        check_key(*key);
        keys.push_back(*key);
    }
    check(decoder.held() <= most_held, "the bytes held stay bounded");
}

// Once the wait is over with no byte coming, everything held has become keys or gone.
void drain(KeyDecoder& decoder, Millis last, std::vector<Key>& keys) {
    take_keys(decoder, last + KeyDecoder::escape_wait, keys);
    check(decoder.held() == 0 && !decoder.waiting(), "nothing is held after the wait");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (!bytes.empty()) {
        check_step(bytes, false);
        check_step(bytes, true);
    }

    // All at once, then one byte per read: the same keys, since no time passes.
    const Millis start{1000};
    std::vector<Key> at_once;
    {
        KeyDecoder decoder;
        for (char b : bytes)
            decoder.push(b, start);
        take_keys(decoder, start, at_once);
        drain(decoder, start, at_once);
    }
    std::vector<Key> one_by_one;
    {
        KeyDecoder decoder;
        for (char b : bytes) {
            decoder.push(b, start);
            take_keys(decoder, start, one_by_one);
        }
        drain(decoder, start, one_by_one);
    }
    check(at_once == one_by_one, "a split that takes no time changes no key");

    // A status answer after them, as a terminal sends one once it has read a frame, is
    // taken as the answer it is: the keys are those of the bytes alone.
    {
        KeyDecoder decoder;
        std::vector<Key> keys;
        for (char b : bytes)
            decoder.push(b, start);
        take_keys(decoder, start, keys);
        const Millis later = start + KeyDecoder::escape_wait;
        for (char b : std::string_view("\x1b[0n"))
            decoder.push(b, later);
        take_keys(decoder, later, keys);
        drain(decoder, later, keys);
        check(keys == at_once, "a status answer is no key: " + fuzz::escaped(bytes));
        const std::vector<std::string> answers = decoder.take_answers();
        check(!answers.empty() && answers.back() == "\x1b[0n",
              "the status answer is taken: " + fuzz::escaped(bytes));
    }

    // With time: each pair of input bytes is a gap in milliseconds (around the Escape
    // wait) and a byte; a gap's top bit makes it a poll that found nothing instead.
    KeyDecoder decoder;
    Millis now = start;
    std::vector<Key> timed;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        now += Millis(data[i] & 0x3F);
        if (data[i] & 0x80) {
            take_keys(decoder, now, timed);
            continue;
        }
        decoder.push(static_cast<char>(data[i + 1]), now);
        take_keys(decoder, now, timed);
    }
    drain(decoder, now, timed);

    // Typed text, however it is split into reads, never yields a control key.
    const std::string text = console::printable(bytes);
    KeyDecoder typing;
    std::vector<Key> typed;
    Millis at = start;
    for (std::size_t i = 0; i < text.size(); ++i) {
        typing.push(text[i], at);
        take_keys(typing, at, typed);
        if (data[i] & 1) at += KeyDecoder::escape_wait;
    }
    drain(typing, at, typed);
    for (const Key& key : typed)
        check(key.size() == 1 && static_cast<unsigned char>(key[0]) >= 0x20,
              "typed text gives text keys: " + fuzz::escaped(key) + " from " + fuzz::escaped(text));
    return 0;
}
