// See printable.hpp.
#include "text/printable.hpp"

#include "text/cp437.hpp"

namespace console {

std::string printable(std::string_view host) {
    std::string shown;
    shown.reserve(host.size());
    while (!host.empty()) {
        char32_t c = 0;
        const int length = decode_utf8(host, c);
        if (length <= 0 || is_control_character(c)) {
            // A byte of broken UTF-8 is one `?` each, as a listing shows it.
            shown += '?';
            host.remove_prefix(length > 0 ? static_cast<std::size_t>(length) : 1);
            continue;
        }
        shown.append(host.substr(0, static_cast<std::size_t>(length)));
        host.remove_prefix(static_cast<std::size_t>(length));
    }
    return shown;
}

}  // namespace console
