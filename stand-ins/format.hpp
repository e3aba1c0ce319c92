// The format stand-in's parts: the dialogue (format.cpp), how it reads an answer
// (format_line.cpp), what it prints and how (format_say.cpp), and what it says of each
// kind of drive (format_image.cpp, format_directory.cpp). What formatting does to a drive
// is decided in the disk room (disk/fat/fat_format.hpp, disk/host/folder_format.hpp).
#pragma once

#include <signal.h>

#include <string>
#include <string_view>

namespace stand_ins {

enum class Outcome {
    complete,   // formatted
    failed,     // not complete: the drive may have been changed
    unchanged,  // not formatted and nothing changed; another diskette may be tried
    refused,    // no diskette, and nothing changed: format ends
};

// A byte that begins a UTF-8 character (every byte but a continuation byte).
inline bool starts_character(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

// Empties the folder `root` of drive `letter` (format_folder: only one that holds a
// `.diskette` marker) and prints the outcome as the format command did.
Outcome format_directory(const std::string& root, char letter);

// Formats the diskette image or device `path` of drive `letter` (format_diskette) and
// prints the outcome as the format command did.
Outcome format_image(const std::string& path, char letter);

// True, having said why, when the size of the image file `path` alone refuses it: said
// before the diskette is asked for.
bool image_size_refused(const std::string& path, char letter);

// One answer from standard input, without its line end; false when the input ends, hangs
// up or fails before a line end, so a half-typed line is never an answer. On a terminal
// it takes one key at a time and shows each character as it takes it (Backspace takes
// one back, Enter ends the line, Ctrl+D at its start ends the input), its signal keys
// still signals, and puts the terminal's modes back before it returns; elsewhere it reads
// the line as it comes and shows nothing.
bool read_answer(std::string& line);
// Puts back the terminal modes read_answer changed, while it has them changed: for a
// signal handler, in which it is safe.
void restore_answer_modes();
// Makes `handler` the action of `signal` unless the signal is ignored: a signal the
// caller chose to ignore stays ignored. By default for one delivery, after which the
// default is back for the handler to raise the signal again.
void handle_unless_ignored(int signal, void (*handler)(int), int flags = SA_RESETHAND);

// Prints `text` on standard output, its lines broken between words to at most 79
// characters (text/wrapped.hpp), so none wraps on the dialogue's screen of 80.
void say(std::string_view text);

// "Format complete" and the two capacity lines, as the format command printed them.
void say_complete(unsigned long long total_bytes, unsigned long long available_bytes);

// A failure on standard error, naming where it happened (a host path, shown with its
// controls as `?`).
void report(const std::string& where, const char* what);

}  // namespace stand_ins
