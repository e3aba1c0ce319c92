// The banner's title lines, each exactly as the package has always drawn it: the blanks
// around a title are part of the line, not worked out from the text, so each line is
// written here once and never padded at a call.
#pragma once

#include "look/banner.hpp"
#include "text/cp437.hpp"

namespace console::titles {

using console::operator""_cp;

inline constexpr BannerTitle disk_menu = " ║      The Tarnwick Spreadsheet      ║"_cp;
inline constexpr BannerTitle systems_menu = " ║           Systems Menu             ║"_cp;
inline constexpr BannerTitle format_disk = " ║           Format a disk            ║"_cp;
inline constexpr BannerTitle erase_file = " ║           Erase a file             ║"_cp;
inline constexpr BannerTitle rename_file = " ║          Rename a file             ║"_cp;
inline constexpr BannerTitle title_screen = " ║      THE TARNWICK SPREADSHEET      ║"_cp;

static_assert(disk_menu.size() == 39 && systems_menu.size() == 39 && format_disk.size() == 39 &&
              erase_file.size() == 39 && rename_file.size() == 39 && title_screen.size() == 39);

}  // namespace console::titles
