// See terminal_bytes.hpp.
#include "terminal_bytes.hpp"

#include <algorithm>
#include <functional>

namespace testing_support {
namespace {

// Calls `each` with the parameters and the final byte of every CSI sequence in `bytes`,
// and the offset where it starts.
void each_csi(std::string_view bytes,
              const std::function<void(std::string_view, char, std::size_t)>& each) {
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] != '\x1b' || bytes[i + 1] != '[') continue;
        std::size_t end = i + 2;
        // A final byte lies in 0x40 to 0x7E. Anything else is passed over as part of the sequence,
        // bytes from 0x80 up included, whether char is signed or not.
        while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E))
            ++end;
        // Cut off before its final byte: the sequence is not reported, and no bytes are left to
        // search.
        if (end == bytes.size()) return;
        each(bytes.substr(i + 2, end - i - 2), bytes[end], i);
        i = end;
    }
}

}  // namespace

int erases_but_the_clear(std::string_view bytes) {
    int erases = 0;
    each_csi(bytes, [&](std::string_view parameters, char final, std::size_t at) {
        // The reset must stand directly before: in "\e[0m\e[2J" the erase starts at 4, so bytes 0
        // to 3 are compared. Testing `at >= 4` first keeps `at - 4` from wrapping.
        const bool clear =
            final == 'J' && parameters == "2" && at >= 4 && bytes.substr(at - 4, 4) == "\x1b[0m";
        if ((final == 'J' && !clear) || final == 'K' || final == 'X') ++erases;
    });
    return erases;
}

int repeats(std::string_view bytes) {
    int count = 0;
    each_csi(bytes, [&](std::string_view, char final, std::size_t) { count += final == 'b'; });
    return count;
}

int bright_colour_codes(std::string_view bytes) {
    int count = 0;
    each_csi(bytes, [&](std::string_view parameters, char final, std::size_t) {
        if (final != 'm') return;
        std::size_t start = 0;
        // An empty list still gets one pass, with value 0. For "1;93" `start` goes 0, 2, 5: the
        // second pass counts 93, then 5 > 4 ends the loop.
        while (start <= parameters.size()) {
            const std::size_t end = std::min(parameters.find(';', start), parameters.size());
            int value = 0;
            for (char c : parameters.substr(start, end - start)) {
                // Giving up at 1000 keeps a long number from overflowing; -1 matches no code
                // below.
                if (c < '0' || c > '9' || value >= 1000) {
                    value = -1;
                    break;
                }
                value = value * 10 + (c - '0');
            }
            // 38 and 48 take a colour of their own after them: not counted as SGR codes.
            if (value == 38 || value == 48) return;
            if ((value >= 90 && value <= 97) || (value >= 100 && value <= 107)) ++count;
            start = end + 1;
        }
    });
    return count;
}

}  // namespace testing_support
