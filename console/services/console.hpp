// The console and disk services both programs call: screen, keyboard, files, the
// command interpreter and starting another program. Screen work goes to the screen
// model, keys and hand-overs to the backend, files to the disk services.
#pragma once

#include <string>
#include <string_view>

#include "disk/disk.hpp"
#include "disk/disk_error.hpp"
#include "services/backend.hpp"
#include "text/screen.hpp"

namespace console {

// Pass as a colour to leave it as it is.
inline constexpr int keep = -1;

class Console {
  public:
    Console(Backend& backend, Disk& disk)
        : backend_(backend), display_(backend.display()), disk_(disk) {}

    const Screen& screen() const { return screen_; }

    // Screen: rows and columns count from 1.
    void set_width(int columns) { screen_.set_width(columns); }
    void set_colour(int fg, int bg = keep, int border = keep) {
        screen_.set_colour(fg, bg, border);
    }
    void clear_screen() { screen_.clear(); }
    void locate(int row, int column) { screen_.locate(row, column); }
    void locate_column(int column) { screen_.locate_column(column); }
    int cursor_column() const { return screen_.cursor_column(); }
    int cursor_row() const { return screen_.cursor_row(); }
    void print_text(std::string_view text) { screen_.print(text); }
    void tab_to(int column) { screen_.tab_to(column); }
    void end_line() { screen_.end_line(); }
    // The digits alone, with a minus sign when negative.
    void print_number(long number) { screen_.print(std::to_string(number)); }
    // The cursor is hidden unless a program asks for it, as at a text field.
    void show_cursor(bool visible) { screen_.set_cursor_visible(visible); }

    // Keyboard: no echo. wait_key blocks and returns one character (code 0 alone for a
    // key without a character code); poll_key returns "" when no key waits. A loop that
    // polls and draws nothing costs no wake-ups: the display remembers that its last poll
    // found nothing, and a poll after it, with the screen unchanged, blocks until a key,
    // a resize, a resume or a hang-up, so a key is never seen later for it.
    std::string wait_key();
    std::string poll_key();
    void beep() { display_.beep(); }

    // Files and disks; failures raise DiskError.
    void open_input(int channel, std::string_view name) { disk_.open_input(channel, name); }
    bool open_input_if_there(int channel, std::string_view name) {
        return disk_.open_input_if_there(channel, name);
    }
    std::string read_item(int channel) { return disk_.read_item(channel); }
    void close_file(int channel) { disk_.close_file(channel); }
    void close_all_files() { disk_.close_all(); }
    void delete_file(std::string_view name) { disk_.delete_file(name); }
    void rename_file(std::string_view old_name, std::string_view new_name) {
        disk_.rename_file(old_name, new_name);
    }
    // The matching entries from the cursor on, every row ended, then a summary row.
    void list_files(std::string_view pattern);

    // Runs the line through the command interpreter and waits; output to the screen from
    // the cursor on. When it ends with a non-zero status, "Press any key to continue"
    // under its output waits for a key.
    void run_shell(std::string_view command_line);
    // Ends the caller and starts the named program; returns only by raising DiskError.
    [[noreturn]] void hand_over(std::string_view program);

  private:
    Backend& backend_;
    Display& display_;
    Disk& disk_;
    Screen screen_;
};

}  // namespace console
