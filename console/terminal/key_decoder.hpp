// Terminal input to PC keys. The decoder is given the bytes and the time they came and
// knows nothing of the terminal, so "lone Escape or the start of a sequence" and every
// key form are tested without a terminal and without sleeping.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/keys.hpp"

namespace console {

// One step of decoding the bytes at the front of a buffer.
struct KeyStep {
    enum class Kind {
        key,     // `length` bytes make `key`
        skip,    // `length` bytes make no key (a broken sequence, unmapped text, noise)
        more,    // the bytes begin a key that needs more bytes
        answer,  // `length` bytes are the terminal's answer to a request, held in `key`
    };
    Kind kind = Kind::more;
    std::size_t length = 0;
    Key key;
};

// Decodes the key at the front of `bytes` (not empty). `timed_out`: no further byte
// came within the Escape wait, so a lone Escape is Escape and a cut-off key is dropped.
KeyStep decode_key_step(std::string_view bytes, bool timed_out);

// Holds the bytes read so far and hands out whole keys in order.
class KeyDecoder {
  public:
    using Millis = std::chrono::milliseconds;
    // How long an Escape waits for the rest of a sequence. Terminals send a sequence in
    // one write, so it arrives at once unless a slow link splits it.
    static constexpr Millis escape_wait{25};

    // Adds one byte read from the terminal at `at` (milliseconds on any steady clock).
    void push(char byte, Millis at);

    // The next key, or nullopt when the bytes held make none yet. `now` must come from a
    // check that found no further byte waiting: only then does a held Escape older than
    // escape_wait count as the Escape key.
    std::optional<Key> next(Millis now);

    // True while the bytes held begin a key that is not finished; the caller reads on
    // until deadline(), then calls next() again.
    bool waiting() const { return waiting_; }
    Millis deadline() const { return last_byte_ + escape_wait; }
    // Bytes held (read from the terminal, not yet handed out as keys).
    std::size_t held() const { return buffer_.size(); }
    // The terminal's answers to its requests (device attributes, CSI ? ... c and
    // CSI > ... c; its version, DCS > | ... ST; its status, CSI 0 n or CSI 3 n), whole,
    // seen since the last call, in order. Never keys.
    std::vector<std::string> take_answers() { return std::exchange(answers_, {}); }
    // Takes the whole answers out of the bytes held, before they are decoded as keys,
    // leaving the keys around them as they were typed.
    void pull_answers();
    // The bytes held begin what may be a terminal's answer, not yet whole.
    bool answer_begun() const;
    // Hands back the bytes held, as typed, for whoever reads the terminal next, and
    // starts afresh. The LF of a CR LF whose CR was a key goes with that Enter.
    std::string take_unread();

  private:
    void skip_cut_rest();
    void drop(std::size_t length);

    std::string buffer_;
    std::vector<std::string> answers_;
    Millis last_byte_{0};
    bool waiting_ = false;
    bool after_cr_ = false;  // an LF right after a CR is the second half of one Enter
    // The first bytes held came before a gap of escape_wait or more: nothing after them
    // can finish them.
    std::size_t settled_ = 0;
    // The rest of an over-long sequence, cut off at its longest, is still coming: a key's
    // (up to its final byte) or a terminal's answer (up to its string terminator).
    enum class Cut { none, in_parameters, in_intermediates, in_answer };
    Cut cut_ = Cut::none;
};

}  // namespace console
