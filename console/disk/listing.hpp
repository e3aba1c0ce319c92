// The directory listing: one directory's matching entries in columns, then a summary
// row, handed row by row to a sink (the console services print them on the screen).
// Apart from the other disk services because it must stay lean for a directory of a
// hundred thousand entries.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "disk/volume.hpp"

namespace console {

// The mark after a directory's name in a listing.
inline constexpr char directory_mark = '\\';

// A host name as a listing shows it: code page 437, with `?` for a character that has
// no form there and for one that would mean something else typed back (`\`, `:`), so
// a name read off the listing never names another file.
std::string listed_name(std::string_view host);

// Where a listing goes: rows of at most `width` - 1 code page 437 bytes (a row never
// reaches the last column, where a screen would move on to the next row by itself), each
// handed to `row`, which shows it and ends it. A screen of `visible_rows` rows can show
// only the last rows of a long listing: the rows before them are not handed over, and
// the screen ends as it would have with them.
struct ListingRows {
    int width = 80;
    std::function<void(std::string_view)> row;
    int visible_rows = 25;
};

// One entry as the listing gets it from its source: its name as stored (UTF-8, shown as
// listed_name shows it) and whether it is a directory.
using ListedEntry = void(std::string_view name, bool directory);
// Where the entries come from: calls its argument once for every entry to consider, names
// that begin with `.` included (the listing leaves them out). Raises DiskError when the
// place cannot be read.
using EntrySource = std::function<void(const std::function<ListedEntry>&)>;

// Hands the entries of `source` whose names as listed match `mask` (code page 437; empty
// matches every name) to `rows`. Names that begin with `.` are left out. Entries are
// sorted ignoring case and laid out across each row, in as many columns as fit; a
// directory's name ends in `\`. The summary row "N File(s)  B bytes free" comes last,
// with `bytes_free()` (asked once, after the entries). Raises 53 when nothing matches.
void write_entries(const EntrySource& source, std::string_view mask, const ListingRows& rows,
                   const std::function<unsigned long long()>& bytes_free,
                   const std::string& subject);

// The same for the directory `dir` of `volume`: its entries as Volume::list gives them,
// and its bytes free.
void write_listing(Volume& volume, const Dir& dir, std::string_view mask, const ListingRows& rows,
                   const std::string& subject);

}  // namespace console
