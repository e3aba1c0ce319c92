// See mdir_output.hpp. An entry row is the short name in two columns of 8 and 3
// characters, then size or <DIR>, date and time (one word each in our environment), then
// the long name after two blanks. Summary rows are indented; entry rows never are.
#include "disk/fat/mdir_output.hpp"

#include <algorithm>

namespace console {
namespace {

bool continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The byte offset after `count` characters of `s` from `from`, or npos when it is shorter.
std::size_t after_characters(std::string_view s, std::size_t from, int count) {
    std::size_t at = from;
    for (int i = 0; i < count; ++i) {
        if (at >= s.size()) return std::string_view::npos;
        ++at;
        while (at < s.size() && continuation(s[at]))
            ++at;
    }
    return at;
}

std::string_view trim_right(std::string_view s) {
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// Takes the next word of `rest`, the blanks before it skipped.
std::string_view next_word(std::string_view& rest) {
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    const std::size_t end = std::min(rest.find(' '), rest.size());
    const std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    return word;
}

bool all_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<DisketteEntry> parse_entry(std::string_view row) {
    const std::size_t base_end = after_characters(row, 0, 8);
    if (base_end == std::string_view::npos || base_end >= row.size() || row[base_end] != ' ')
        return std::nullopt;
    const std::size_t ext_end = after_characters(row, base_end + 1, 3);
    if (ext_end == std::string_view::npos) return std::nullopt;
    const std::string_view base = trim_right(row.substr(0, base_end));
    const std::string_view ext = trim_right(row.substr(base_end + 1, ext_end - base_end - 1));
    std::string_view rest = row.substr(ext_end);
    const std::string_view size = next_word(rest);
    const std::string_view date = next_word(rest);
    const std::string_view time = next_word(rest);
    if ((size != "<DIR>" && !all_digits(size)) || date.empty() || time.empty() || base.empty())
        return std::nullopt;
    DisketteEntry entry;
    entry.short_name = std::string(base);
    if (!ext.empty()) entry.short_name += "." + std::string(ext);
    entry.directory = size == "<DIR>";
    if (rest.size() > 2) {
        if (!rest.starts_with("  ")) return std::nullopt;
        entry.long_name = std::string(rest.substr(2));
    } else if (!trim_right(rest).empty()) {
        return std::nullopt;
    }
    return entry;
}

// The number in "  1 457 664 bytes free", its digits grouped by blanks.
std::optional<unsigned long long> free_bytes(std::string_view row) {
    constexpr std::string_view tail = " bytes free";
    if (!row.ends_with(tail)) return std::nullopt;
    row.remove_suffix(tail.size());
    unsigned long long bytes = 0;
    bool any = false;
    for (char c : row) {
        if (c == ' ') continue;
        if (c < '0' || c > '9' || bytes > (~0ULL - 9) / 10) return std::nullopt;
        bytes = bytes * 10 + static_cast<unsigned>(c - '0');
        any = true;
    }
    if (!any) return std::nullopt;
    return bytes;
}

}  // namespace

std::optional<DisketteDirectory> parse_mdir(std::string_view output) {
    DisketteDirectory directory;
    bool in_entries = false;
    bool has_free = false;
    while (!output.empty()) {
        const std::size_t end = std::min(output.find('\n'), output.size());
        const std::string_view row = output.substr(0, end);
        output.remove_prefix(std::min(end + 1, output.size()));
        if (row.starts_with("Directory for ")) {
            ++directory.sections;
            in_entries = true;
            continue;
        }
        if (!in_entries || row.empty()) continue;
        if (row.front() == ' ' || row == "No files") {
            // The summary: the count of the section, then its bytes free.
            if (const auto bytes = free_bytes(row)) {
                directory.bytes_free = *bytes;
                has_free = true;
                in_entries = false;
            }
            continue;
        }
        auto entry = parse_entry(row);
        if (!entry) return std::nullopt;
        if (entry->short_name != "." && entry->short_name != "..")
            directory.entries.push_back(std::move(*entry));
    }
    if (directory.sections == 0 || !has_free) return std::nullopt;
    return directory;
}

}  // namespace console
