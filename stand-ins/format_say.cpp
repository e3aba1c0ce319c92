// See format.hpp: how the format stand-in prints, so its lines fit the dialogue's screen
// and the two kinds of format end in the same words.
#include <cstdio>
#include <string>

#include "format.hpp"
#include "text/printable.hpp"

namespace stand_ins {
namespace {

// 1457664 as "1,457,664", as the diskette system wrote its figures.
std::string grouped(unsigned long long n) {
    std::string digits = std::to_string(n);
    for (auto at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, 1, ',');
    return digits;
}

// One line without its line end, broken into lines of at most `columns` characters.
void wrap_line(std::string_view line, std::size_t columns, std::string& out) {
    while (true) {
        // The byte after the last character that fits, and the last blank before it.
        // An indent is no place to break.
        std::size_t end = 0, count = 0, blank = std::string_view::npos;
        bool word = false;
        for (; end < line.size(); ++end) {
            if (!starts_character(line[end])) continue;
            if (count == columns) break;
            ++count;
            if (line[end] != ' ')
                word = true;
            else if (word)
                blank = end;
        }
        if (end == line.size()) {
            out += line;
            return;
        }
        // A blank just past the last that fits breaks the line as well as one inside it.
        if (line[end] == ' ' && word) blank = end;
        const std::size_t cut = blank != std::string_view::npos ? blank : end;
        out += line.substr(0, cut);
        out += '\n';
        line.remove_prefix(cut);
        while (!line.empty() && line.front() == ' ')
            line.remove_prefix(1);
        if (line.empty()) return;
    }
}

}  // namespace

std::string wrapped(std::string_view text, std::size_t columns) {
    std::string out;
    for (;;) {
        const auto end = text.find('\n');
        wrap_line(text.substr(0, end), columns, out);
        if (end == std::string_view::npos) return out;
        out += '\n';
        text.remove_prefix(end + 1);
    }
}

void say(std::string_view text) {
    std::fputs(wrapped(text).c_str(), stdout);
}

void say_complete(unsigned long long total_bytes, unsigned long long available_bytes) {
    std::printf(
        "\nFormat complete\n\n%13s bytes total disk space\n%13s bytes available on disk\n\n",
        grouped(total_bytes).c_str(), grouped(available_bytes).c_str());
}

void report(const std::string& where, const char* what) {
    const std::string line = "format: " + console::printable(where) + ": " + what + "\n";
    std::fflush(stdout);
    std::fputs(wrapped(line).c_str(), stderr);
}

}  // namespace stand_ins
