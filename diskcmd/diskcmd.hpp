// The disk-command program: its program-wide variables and its routines. Each command
// lives in a file of its own; every one ends by returning to the menu screen.
#pragma once

#include <string>
#include <string_view>

#include "services/console.hpp"
#include "services/program_main.hpp"
#include "text/keys.hpp"

namespace diskcmd {

using console::Console;
using console::DiskError;
using console::escape_marker;

// Which routine receives a DiskError; both resume at the menu screen.
enum class Handler { disk_error_report, load_check };

// The program-wide variables, one instance for the whole run: the active handler and the
// names the user typed.
struct DiskCmd {
    explicit DiskCmd(Console& console) : con(console) {}

    Console& con;
    Handler active_handler = Handler::disk_error_report;
    std::string erase_name;
    std::string old_name;
    std::string new_name;
    std::string dir_path;
    std::string dir_mask;
};

// The whole program: start-up, then the menu loop until the quit command hands over.
void run(Console& con);

// What --help says of the program; the program and its installed command share it.
extern const console::ProgramAbout about;

// The commands of the menu.
void format_disk(DiskCmd& program);
void erase_file(DiskCmd& program);
void rename_file(DiskCmd& program);
void directory(DiskCmd& program);
void quit(DiskCmd& program);

// Calls poll_key until it gives a key, as the menu, the field and the disk question do.
std::string next_polled_key(Console& con);

// The yes/no questions. Each takes y or Y for yes and n or N for no and silently waits
// through any other key; they differ in how they take their keys.
enum class Question {
    disk_ready,    // "Is disk drive ready": polls, as the menu does; Escape counts as no
    name_correct,  // "Is this correct": waits, and Escape answers nothing
    menu_disk,     // the quit command's question: waits, and Escape answers nothing
};
bool answer_yes_no(DiskCmd& program, Question question);

// A one-line text field at the cursor; returns the text or the Escape marker.
std::string read_field(DiskCmd& program, int max_length);
// "Place <disk_word> disk in drive." on rows 9 and 10; true for yes.
bool confirm_disk(DiskCmd& program, std::string_view disk_word);

// The error handlers.
void disk_error_report(DiskCmd& program, const DiskError& error);
void load_check(DiskCmd& program, const DiskError& error);

}  // namespace diskcmd
