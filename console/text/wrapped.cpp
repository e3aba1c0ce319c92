// See wrapped.hpp.
#include "text/wrapped.hpp"

namespace console {
namespace {

// One line without its line end, broken into lines of at most `columns` characters.
void wrap_line(std::string_view line, std::size_t columns, Counted counted, std::string& out) {
    const auto starts_character = [&](char c) {
        return counted == Counted::cp437 || (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    };
    while (true) {
        // The byte after the last character that fits, and the last blank before it.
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

std::string wrapped(std::string_view text, std::size_t columns, Counted counted) {
    std::string out;
    for (;;) {
        const auto end = text.find('\n');
        wrap_line(text.substr(0, end), columns, counted, out);
        if (end == std::string_view::npos) return out;
        out += '\n';
        text.remove_prefix(end + 1);
    }
}

}  // namespace console
