// The reference for terminal bytes and echo: a plain ncurses program that draws the
// disk-command menu as vorminex does (the same five-line frame, texts and colours, a
// 40-column screen centred on the terminal, margins black) and, after "e", the erase
// screen with its 25-character field, which echoes keys; Escape or Enter go back to the
// menu, "q" ends it. ncurses sends only what changed, so it is a fair yardstick.
#include <curses.h>
#include <langinfo.h>
#include <locale.h>
#include <string.h>

enum { screen_columns = 40, screen_rows = 25, field_length = 25 };
enum { pair_frame = 1, pair_text = 2 };

// The frame as the programs draw it in a UTF-8 locale, and with their ASCII stand-ins
// outside one, so that ncurses draws the very screen ours does.
static const char* frame_top = " ╔════════════════════════════════════╗";
static const char* frame_side = " ║                                    ║";
static const char* frame_bottom = " ╚════════════════════════════════════╝";
static const char* menu_title = " ║      The Tarnwick Spreadsheet      ║";
static const char* erase_title = " ║           Erase a file             ║";

static void ascii_frame(void) {
    frame_top = " +====================================+";
    frame_side = " |                                    |";
    frame_bottom = " +====================================+";
    menu_title = " |      The Tarnwick Spreadsheet      |";
    erase_title = " |           Erase a file             |";
}

static const char* const menu_items[] = {
    " F  - Format a disk",
    " E  - Erase a file",
    " R  - Rename a file",
    " D  - Directory",
    " Q  - Quit - Load systems menu",
};

static int top_margin(void) {
    return LINES > screen_rows ? (LINES - screen_rows) / 2 : 0;
}
static int left_margin(void) {
    return COLS > screen_columns ? (COLS - screen_columns) / 2 : 0;
}

// Rows and columns of the 40-column screen count from 1, as in the programs.
static void put(int row, int column, const char* text) {
    mvaddstr(top_margin() + row - 1, left_margin() + column - 1, text);
}

static void banner(const char* title) {
    const char* const lines[] = {frame_top, frame_side, title, frame_side, frame_bottom};
    attrset(COLOR_PAIR(pair_frame));
    for (int i = 0; i < 5; ++i)
        put(1 + i, 1, lines[i]);
    attrset(COLOR_PAIR(pair_text));
}

static void menu_screen(void) {
    curs_set(0);
    erase();
    banner(menu_title);
    put(7, 7, " Disk Command Menu ");
    for (int i = 0; i < 5; ++i)
        put(10 + 2 * i, 7, menu_items[i]);
}

static void erase_screen_field(void) {
    erase();
    banner(erase_title);
    put(8, 1, "  File name: ");
    curs_set(1);
    int length = 0;
    for (;;) {
        const int key = getch();
        if (key == 27 || key == '\r' || key == '\n' || key == KEY_ENTER || key == ERR) return;
        if (key == KEY_BACKSPACE || key == 127 || key == 8) {
            if (length > 0) {
                --length;
                put(8, 14 + length, " ");
                move(top_margin() + 7, left_margin() + 13 + length);
            }
            continue;
        }
        if (length == field_length || key == '"' || key < 32 || key > 126) continue;
        addch((chtype)key);
        ++length;
    }
}

int main(void) {
    setlocale(LC_ALL, "");
    if (strcmp(nl_langinfo(CODESET), "UTF-8") != 0) ascii_frame();
    initscr();
    cbreak();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    // The programs tell a lone Escape from a sequence within about 25 ms.
    set_escdelay(25);
    start_color();
    // Palette 14 (yellow) is the bright form of brown; 7 is light grey. Explicit black
    // backgrounds everywhere, never the terminal's default colours.
    if (COLORS >= 16) {
        init_pair(pair_frame, 11, COLOR_BLACK);
    } else {
        init_pair(pair_frame, COLOR_YELLOW, COLOR_BLACK);
    }
    init_pair(pair_text, COLOR_WHITE, COLOR_BLACK);
    bkgdset(COLOR_PAIR(pair_text) | ' ');
    for (;;) {
        menu_screen();
        int key;
        do {
            key = getch();
        } while (key != 'e' && key != 'E' && key != 'q' && key != 'Q' && key != ERR);
        if (key != 'e' && key != 'E') break;
        erase_screen_field();
    }
    endwin();
    return 0;
}
