// The reference for the bytes of screen changes: a plain ncurses program that shows the
// screens of a recorded walk one after the other, the next one on each key, so ncurses
// sends what it finds the change of one screen to the next costs. argv[1] is the walk:
// per screen a line "cursor_row cursor_column visible" (from 1), then for every terminal
// row a line of its text (UTF-8) and a line of two hex digits per cell, foreground and
// background as PC palette numbers. After the last screen a key ends it.
#include <curses.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "text/pc_colours.h"

enum { max_rows = 60, max_columns = 200, max_line = 4 * max_columns + 8 };

// PC palette order to the terminal's (ANSI) colour numbers.
static int ansi(int pc) {
    return swap_pc_ansi(pc);
}

// Colour pairs made as the walk first uses them: a terminal of 8 colours may have no
// more than 64 pairs. There, a bright foreground is its base colour in bold, as ours.
static short pairs[16][16];
static short pairs_made;

static attr_t attributes_of(int fg, int bg, short* pair) {
    const int eight = COLORS < 16;
    if (eight) fg &= 15, bg &= 7;
    const int base_fg = eight ? fg & 7 : fg;
    if (!pairs[base_fg][bg] && pairs_made + 1 < COLOR_PAIRS) {
        pairs[base_fg][bg] = ++pairs_made;
        init_pair(pairs_made, (short)(eight ? ansi(base_fg) & 7 : ansi(base_fg)),
                  (short)(eight ? ansi(bg) & 7 : ansi(bg)));
    }
    *pair = pairs[base_fg][bg];
    return eight && fg >= 8 ? A_BOLD : A_NORMAL;
}

// One recorded screen drawn into stdscr; false at the end of the walk.
static int draw_next(FILE* walk) {
    char line[max_line];
    int row = 1, column = 1, visible = 0;
    if (!fgets(line, sizeof line, walk) || sscanf(line, "%d %d %d", &row, &column, &visible) != 3)
        return 0;
    for (int r = 0; r < LINES && r < max_rows; ++r) {
        char text[max_line];
        char colours[max_line];
        if (!fgets(text, sizeof text, walk) || !fgets(colours, sizeof colours, walk)) return 0;
        wchar_t cells[max_columns + 1];
        mbstate_t state;
        memset(&state, 0, sizeof state);
        const char* from = text;
        size_t n = mbsrtowcs(cells, &from, max_columns, &state);
        if (n == (size_t)-1) n = 0;
        for (int c = 0; c < COLS && c < (int)n && cells[c] != L'\n'; ++c) {
            unsigned fg = 7, bg = 0;
            if (sscanf(colours + 2 * c, "%1x%1x", &fg, &bg) != 2) fg = 7, bg = 0;
            wchar_t glyph[2] = {cells[c], 0};
            cchar_t cell;
            short pair = 0;
            const attr_t attributes = attributes_of((int)fg, (int)bg, &pair);
            setcchar(&cell, glyph, attributes, pair, NULL);
            mvadd_wch(r, c, &cell);
        }
    }
    curs_set(visible ? 1 : 0);
    move(row - 1, column - 1);
    return 1;
}

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    FILE* walk = fopen(argv[1], "r");
    if (!walk) return 2;
    setlocale(LC_ALL, "");
    initscr();
    cbreak();
    noecho();
    nonl();
    start_color();
    while (draw_next(walk)) {
        refresh();
        if (getch() == ERR) break;
    }
    endwin();
    fclose(walk);
    return 0;
}
