// The items of a text file read on a channel, as the diskette system's sequential
// input delimited them. Apart from the channels so the rules can be tested on any
// descriptor, and because they are the one part that reads file contents.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "sys/fd.hpp"

namespace console {

// Rules: a comma or a line end (LF, CR LF, or a lone CR) ends an item, so a blank line
// is an empty item. Leading blanks are skipped, trailing blanks dropped. An item that
// starts with `"` runs to the closing `"` or the line end and keeps commas and blanks;
// text after the closing quote up to the delimiter is dropped. Byte 26 ends the file.
// At the end of the file: after a final comma there is one more, empty, item; after a
// final line end there is none; an unfinished last line (even blanks, or a quote never
// closed) is an item. An item keeps its first 255 bytes and the rest is skipped; the
// trailing blanks of what an unquoted item keeps are then dropped too. Nothing past the
// first read_limit bytes of the file is read: an item not ended by then gives 62, as
// past the end, so a huge or endless file costs a bounded read.
class ItemReader {
  public:
    static constexpr std::size_t max_item = 255;
    static constexpr std::size_t read_limit = 1024 * 1024;

    // Reads `fd` from where it stands; `subject` names the file in errors.
    ItemReader(UniqueFd fd, std::string subject);

    // The next item. Raises 62 past the end (or past read_limit), and the errno's number
    // when a read fails.
    std::string next();

  private:
    static constexpr int end = -1;
    static constexpr std::size_t buffer_size = 64 * 1024;

    int peek() {
        if (pos_ == length_ && !refill()) return end;
        return static_cast<unsigned char>(buffer_[pos_]);
    }
    bool refill();
    void take_line_end();
    // Appends bytes up to the next delimiter (or `"` when `quoted`) and returns it.
    int take_run(std::string& item, bool quoted);

    UniqueFd fd_;
    std::string subject_;
    std::unique_ptr<char[]> buffer_;
    std::size_t pos_ = 0;
    std::size_t length_ = 0;
    std::size_t read_ = 0;  // bytes read from the file so far
    bool at_end_ = false;
    bool at_limit_ = false;  // read_limit bytes were read: what follows is never seen
    bool after_comma_ = false;
};

}  // namespace console
