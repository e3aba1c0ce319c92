// Fuzzes sequential input: the fuzz input is a file read item by item with ItemReader
// until it reports the end. The items must be the ones a plain reading of the rules in
// item_reader.hpp gives on the whole content at once. The first input byte picks how the
// bytes arrive: as a file in memory (memfd_create), which one read returns whole, or in
// records of a fixed size on a sequenced-packet socket, one record per read, so that
// the reader's buffer ends and refills at every place a line end, a quote or a blank run
// can be cut.
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "disk/disk_error.hpp"
#include "disk/item_reader.hpp"
#include "fuzz_check.hpp"

namespace {

using console::ItemReader;
using fuzz::check;

bool is_line_end(char c) {
    return c == '\n' || c == '\r';
}

// The rules, read straight off the header over the whole content.
std::vector<std::string> items_by_the_rules(std::string_view content) {
    if (const auto stop = content.find('\x1a'); stop != std::string_view::npos)
        content = content.substr(0, stop);
    std::vector<std::string> items;
    std::size_t pos = 0;
    bool after_comma = false;
    const auto keep = [](std::string_view text) {
        return std::string(text.substr(0, ItemReader::max_item));
    };
    for (;;) {
        const std::size_t blanks_from = pos;
        while (pos < content.size() && content[pos] == ' ')
            ++pos;
        if (pos == content.size()) {
            if (!after_comma && pos == blanks_from) return items;
            items.emplace_back();
            return items;
        }
        std::string item;
        std::size_t end = pos;
        if (content[pos] == '"') {
            end = pos + 1;
            while (end < content.size() && content[end] != '"' && !is_line_end(content[end]))
                ++end;
            item = keep(content.substr(pos + 1, end - pos - 1));
            if (end < content.size() && content[end] == '"') {
                ++end;
                while (end < content.size() && content[end] != ',' && !is_line_end(content[end]))
                    ++end;
            }
        } else {
            while (end < content.size() && content[end] != ',' && !is_line_end(content[end]))
                ++end;
            // The blanks dropped are those that end what is kept.
            item = keep(content.substr(pos, end - pos));
            while (!item.empty() && item.back() == ' ')
                item.pop_back();
        }
        items.push_back(std::move(item));
        pos = end;
        after_comma = pos < content.size() && content[pos] == ',';
        if (pos == content.size()) continue;
        if (content[pos] == '\r' && pos + 1 < content.size() && content[pos + 1] == '\n') ++pos;
        ++pos;
    }
}

// A descriptor to read `content` from: a file, or records of `record` bytes (0: a file).
int source(const std::string& content, std::size_t record) {
    if (record == 0) {
        const int fd = ::memfd_create("items", MFD_CLOEXEC);
        check(fd >= 0, "memfd_create");
        check(::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()),
              "write the file");
        check(::lseek(fd, 0, SEEK_SET) == 0, "back to the start");
        return fd;
    }
    int pair[2];
    check(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) == 0, "socketpair");
    for (std::size_t at = 0; at < content.size(); at += record) {
        const std::size_t n = std::min(record, content.size() - at);
        check(::send(pair[1], content.data() + at, n, MSG_DONTWAIT) == static_cast<ssize_t>(n),
              "send a record");
    }
    ::close(pair[1]);
    return pair[0];
}

std::vector<std::string> items_read(const std::string& content, std::size_t record) {
    const int fd = source(content, record);
    ItemReader reader(console::UniqueFd(fd), "items");
    std::vector<std::string> items;
    for (;;) {
        try {
            items.push_back(reader.next());
        } catch (const console::DiskError& e) {
            check(e.number() == 62, "only the end of the file stops the reading");
            break;
        }
        check(items.size() <= content.size() + 1, "every item but a last empty one takes a byte");
    }
    // The end stays the end.
    try {
        reader.next();
        check(false, "a read after the end fails again");
    } catch (const console::DiskError& e) {
        check(e.number() == 62, "a read after the end is past the end");
    }
    return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
    // Top bit: records of 1 to 128 bytes, at most 128 of them, which the socket's buffer
    // holds before the reading starts.
    std::size_t record = (data[0] & 0x80) ? (data[0] & 0x7F) + 1u : 0;
    if (record != 0) record = std::max(record, (content.size() + 127) / 128);

    const std::vector<std::string> items = items_read(content, record);
    for (const std::string& item : items) {
        check(item.size() <= ItemReader::max_item, "an item keeps at most 255 bytes");
        check(item.find_first_of("\r\n") == std::string::npos, "no line end inside an item");
    }
    const std::vector<std::string> expected = items_by_the_rules(content);
    check(items.size() == expected.size(), "as many items as the rules give");
    for (std::size_t i = 0; i < items.size(); ++i)
        check(items[i] == expected[i], "item " + std::to_string(i) + " is " +
                                           fuzz::escaped(expected[i]) + ", read " +
                                           fuzz::escaped(items[i]));
    return 0;
}
