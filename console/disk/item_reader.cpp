// See item_reader.hpp.
#include "disk/item_reader.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "disk/disk_error.hpp"
#include "disk/host_errors.hpp"

namespace console {
namespace {

// Cuts the bytes of a descriptor into items through one fixed buffer. next() looks at single bytes
// with peek() and copies longer stretches with take_run(); both call refill() once pos_ reaches
// length_. The position, the end flags and after_comma_ carry over from one item to the next, so
// each call continues where the last one stopped.
constexpr char end_of_file_byte = 26;

bool is_line_end(int c) {
    return c == '\n' || c == '\r';
}

}  // namespace

ItemReader::ItemReader(UniqueFd fd, std::string subject)
    : fd_(std::move(fd)), subject_(std::move(subject)), buffer_(new char[buffer_size]) {}

// Overwrites the buffer, so it may run only when every byte in it has been consumed. False means
// no byte is left to look at, including when byte 26 comes first in the block.
bool ItemReader::refill() {
    if (at_end_) return false;
    // A file of exactly read_limit bytes without byte 26 also stops here: the read that would have
    // shown its end is not made.
    if (read_ == read_limit) {
        at_limit_ = true;
        return false;
    }
    ssize_t got = 0;
    do
        got = ::read(fd_.get(), buffer_.get(), std::min(buffer_size, read_limit - read_));
    while (got < 0 && errno == EINTR);
    if (got < 0) raise_host_error(errno, subject_);
    read_ += static_cast<std::size_t>(got);
    pos_ = 0;
    length_ = static_cast<std::size_t>(got);
    // Byte 26 ends the file: nothing after it is ever seen.
    if (const void* stop = std::memchr(buffer_.get(), end_of_file_byte, length_)) {
        length_ = static_cast<std::size_t>(static_cast<const char*>(stop) - buffer_.get());
        at_end_ = true;
    }
    if (got == 0) at_end_ = true;
    return length_ > 0;
}

void ItemReader::take_line_end() {
    if (peek() == '\r') {
        ++pos_;
        // This peek may refill, so a CR LF split between two blocks still counts as one line end.
        if (peek() == '\n') ++pos_;
    } else {
        ++pos_;
    }
}

int ItemReader::take_run(std::string& item, bool quoted) {
    for (;;) {
        if (pos_ == length_ && !refill()) return end;
        const char* start = buffer_.get() + pos_;
        const char* stop = buffer_.get() + length_;
        const char* p = start;
        // The one loop every byte of a long item passes through: kept to a few compares.
        if (quoted) {
            while (p != stop && *p != '"' && *p != '\n' && *p != '\r')
                ++p;
        } else {
            while (p != stop && *p != ',' && *p != '\n' && *p != '\r')
                ++p;
        }
        const auto run = static_cast<std::size_t>(p - start);
        // The position moves on by the whole run even when the item is full: of 300 bytes, 255 are
        // kept and 300 passed.
        if (item.size() < max_item) item.append(start, std::min(run, max_item - item.size()));
        pos_ += run;
        if (p != stop) return static_cast<unsigned char>(*p);
    }
}

std::string ItemReader::next() {
    bool began = false;
    while (peek() == ' ') {
        ++pos_;
        began = true;
    }
    std::string item;
    int c = peek();
    // Where reading stops at the limit, what follows is unknown: no item is made of it.
    if (c == end && at_limit_) throw DiskError(err::input_past_end, subject_);
    if (c == end) {
        // For "A," the first call returns A, the second an empty item, and the third raises 62.
        if (!after_comma_ && !began) throw DiskError(err::input_past_end, subject_);
        after_comma_ = false;
        return item;
    }
    if (c == '"') {
        ++pos_;
        c = take_run(item, true);
        // A quoted run can also stop at a line end or the end of the file; those need no search
        // for a delimiter.
        if (c == '"') {
            ++pos_;
            // Text after the closing quote is dropped up to the delimiter.
            std::string dropped;
            c = take_run(dropped, false);
        }
    } else {
        c = take_run(item, false);
        while (!item.empty() && item.back() == ' ')
            item.pop_back();
    }
    if (c == end && at_limit_) throw DiskError(err::input_past_end, subject_);
    after_comma_ = c == ',';
    if (c == ',') ++pos_;
    if (is_line_end(c)) take_line_end();
    return item;
}

}  // namespace console
