// Screens the microbenchmarks draw: the disk-command menu, the erase screen with its
// field, and a listing that has scrolled, built on the screen model with the same rows,
// texts and colours as the programs, so a frame's bytes compare with the pseudo-terminal
// figures of bench/figures.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "text/cp437.hpp"
#include "text/screen.hpp"

namespace bench {

using namespace console;  // for the _cp literal

inline void banner(Screen& screen, std::string_view title) {
    screen.set_colour(14, -1, -1);
    for (std::string_view line : {" ╔════════════════════════════════════╗"_cp,
                                  " ║                                    ║"_cp, title,
                                  " ║                                    ║"_cp,
                                  " ╚════════════════════════════════════╝"_cp}) {
        screen.print(line);
        screen.end_line();
    }
    screen.set_colour(7, -1, -1);
}

inline void menu_screen(Screen& screen) {
    screen.set_width(40);
    screen.set_colour(7, 0, 0);
    screen.set_cursor_visible(false);
    screen.clear();
    banner(screen, " ║      The Tarnwick Spreadsheet      ║"_cp);
    screen.end_line();
    screen.tab_to(7);
    screen.print(" Disk Command Menu ");
    screen.end_line();
    screen.end_line();
    screen.end_line();
    for (std::string_view item :
         {" F  - Format a disk", " E  - Erase a file", " R  - Rename a file", " D  - Directory",
          " Q  - Quit - Load systems menu"}) {
        screen.tab_to(7);
        screen.print(item);
        screen.end_line();
        screen.end_line();
    }
}

// The cursor rests in the field, at row 8, column 14.
inline void erase_screen(Screen& screen) {
    screen.set_width(40);
    screen.set_colour(7, 0, 0);
    screen.clear();
    banner(screen, " ║           Erase a file             ║"_cp);
    screen.end_line();
    screen.end_line();
    screen.print("  File name: ");
    screen.set_cursor_visible(true);
}

// The last rows of a listing of `entries` names, five to a row on 80 columns, after
// `first` rows scrolled by; a different `first` moves every name.
inline void listing_screen(Screen& screen, int first, int entries) {
    screen.set_width(80);
    screen.set_colour(7, 0, 0);
    screen.set_cursor_visible(false);
    screen.clear();
    std::string row;
    char name[32];
    for (int i = first * 5; i < first * 5 + Screen::rows * 5 && i < entries; ++i) {
        std::snprintf(name, sizeof name, "FILE%06d.DAT", i);
        if (!row.empty()) row += "  ";
        row += name;
        if ((i + 1) % 5 == 0) {
            screen.print(row);
            screen.end_line();
            row.clear();
        }
    }
    screen.print(std::to_string(entries) + " File(s)  123456789 bytes free");
    screen.end_line();
    screen.end_line();
    screen.print("Press any key to continue");
    screen.end_line();
}

}  // namespace bench
