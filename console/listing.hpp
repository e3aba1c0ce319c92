// The directory listing: one directory's matching entries on the screen in columns,
// then a summary row. Apart from the other disk services because it alone writes to
// the screen and must stay lean for a directory of a hundred thousand entries.
#pragma once

#include <string>
#include <string_view>

#include "screen.hpp"

namespace console {

// The mark after a directory's name in a listing.
inline constexpr char directory_mark = '\\';

// A host name as a listing shows it: code page 437, with `?` for a character that has
// no form there and for one that would mean something else typed back (`\`, `:`), so
// a name read off the listing never names another file.
std::string listed_name(std::string_view host);

// Writes the entries of the directory `dir` (any descriptor of it, O_PATH will do) whose
// names match `mask` (code page 437; empty matches every name) on `screen` from the
// cursor on. Names that begin with `.` are left out; a host name character without a code
// page 437 form shows as `?`. Entries are sorted ignoring case and laid out across each
// row, in as many columns as fit; a directory's name ends in `\`. Every row, the summary
// row "N File(s)  B bytes free" last, is ended with end_line. Raises 53 when nothing
// matches.
void write_listing(int dir, std::string_view mask, Screen& screen, const std::string& subject);

}  // namespace console
