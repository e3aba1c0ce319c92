// See format.hpp: how the format stand-in prints, so its lines fit the dialogue's screen
// and the two kinds of format end in the same words.
#include <cstdio>
#include <string>

#include "format.hpp"
#include "text/printable.hpp"
#include "text/wrapped.hpp"

namespace stand_ins {
namespace {

// No line wraps on the dialogue's screen of 80, wherever on the row it starts.
constexpr std::size_t say_columns = 79;

// 1457664 as "1,457,664", as the diskette system wrote its figures.
std::string grouped(unsigned long long n) {
    std::string digits = std::to_string(n);
    for (auto at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, 1, ',');
    return digits;
}

}  // namespace

void say(std::string_view text) {
    std::fputs(console::wrapped(text, say_columns, console::Counted::utf8).c_str(), stdout);
}

void say_complete(unsigned long long total_bytes, unsigned long long available_bytes) {
    std::printf(
        "\nFormat complete\n\n%13s bytes total disk space\n%13s bytes available on disk\n\n",
        grouped(total_bytes).c_str(), grouped(available_bytes).c_str());
}

void report(const std::string& where, const char* what) {
    const std::string line = "format: " + console::printable(where) + ": " + what + "\n";
    std::fflush(stdout);
    std::fputs(console::wrapped(line, say_columns, console::Counted::utf8).c_str(), stderr);
}

}  // namespace stand_ins
