// The rows a listing hands over, for tests that compare them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "disk/disk.hpp"

namespace testing_support {

// The rows of `disk`'s listing of `pattern` for an 80-column screen, blanks at the end cut.
inline std::vector<std::string> listing_rows(console::Disk& disk, std::string_view pattern) {
    std::vector<std::string> rows;
    disk.list_files(pattern, {80, [&](std::string_view row) {
                                  std::string r(row);
                                  while (!r.empty() && r.back() == ' ')
                                      r.pop_back();
                                  rows.push_back(r);
                              }});
    return rows;
}

}  // namespace testing_support
