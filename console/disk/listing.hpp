// The directory listing: one directory's matching entries in columns, then a summary
// row, handed row by row to a sink (the console services print them on the screen).
// Apart from the other disk services because it must stay lean for a directory of a
// hundred thousand entries.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace console {

// The mark after a directory's name in a listing.
inline constexpr char directory_mark = '\\';

// A host name as a listing shows it: code page 437, with `?` for a character that has
// no form there and for one that would mean something else typed back (`\`, `:`), so
// a name read off the listing never names another file.
std::string listed_name(std::string_view host);

// Where a listing goes: rows of at most `width` - 1 code page 437 bytes (a row never
// reaches the last column, where a screen would move on to the next row by itself), each
// handed to `row`, which shows it and ends it.
struct ListingRows {
    int width = 80;
    std::function<void(std::string_view)> row;
};

// Hands the entries of the directory `dir` (any descriptor of it, O_PATH will do) whose
// names match `mask` (code page 437; empty matches every name) to `rows`. Names that begin with `.`
// are left out; a host name character without a code page 437 form shows as `?`. Entries are sorted
// ignoring case and laid out across each row, in as many columns as fit; a directory's name ends in
// `\`. The summary row "N File(s)  B bytes free" comes last. Raises 53 when nothing matches.
void write_listing(int dir, std::string_view mask, const ListingRows& rows,
                   const std::string& subject);

}  // namespace console
