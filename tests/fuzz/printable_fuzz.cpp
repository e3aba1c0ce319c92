// Fuzzes the rule every host text is shown by: whatever the bytes, what printable lets
// through is well-formed UTF-8 holding no control character (so no escape sequence can
// reach a terminal), never longer than what came in, left as it is when shown again, and
// the same as the input wherever the input was already such text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "disk/listing.hpp"
#include "fuzz_check.hpp"
#include "text/cp437.hpp"
#include "text/printable.hpp"

namespace {

using fuzz::check;

// True when `text` is well-formed UTF-8 with no control character.
bool is_text(std::string_view text) {
    while (!text.empty()) {
        char32_t c = 0;
        const int length = console::decode_utf8(text, c);
        if (length <= 0 || console::is_control_character(c)) return false;
        text.remove_prefix(static_cast<std::size_t>(length));
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view host(reinterpret_cast<const char*>(data), size);
    const std::string shown = console::printable(host);
    for (char c : shown) {
        const auto b = static_cast<unsigned char>(c);
        check(b >= 0x20 && b != 0x7F, "no C0 byte or DEL gets through: " + fuzz::escaped(host));
    }
    check(is_text(shown), "well-formed UTF-8 without controls: " + fuzz::escaped(shown));
    check(shown.size() <= host.size(), "never longer than the host text");
    check(console::printable(shown) == shown, "shown again, it stays as it is");
    if (is_text(host)) check(shown == host, "text is kept: " + fuzz::escaped(host));
    // The listing shows names by the same rule: a control there is a `?` too. Its code
    // page 437 bytes are glyphs (27 is the arrow ←, a name may hold it), so what must hold
    // is that the name listed is the one its shown form gives, and that it shows as text.
    const std::string listed = console::listed_name(host);
    check(listed == console::listed_name(shown),
          "a listed name is its shown form's: " + fuzz::escaped(host));
    check(is_text(console::cp437_to_utf8(listed)),
          "a listed name shows as text: " + fuzz::escaped(listed));
    return 0;
}
