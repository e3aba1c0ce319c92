// The format stand-in's parts: the dialogue (format.cpp), how it reads an answer
// (format_line.cpp), what it prints and how (format_say.cpp), and what formatting does to
// each kind of drive (format_image.cpp, format_directory.cpp).
#pragma once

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

inline constexpr const char* diskette_marker = ".diskette";
inline constexpr unsigned long long diskette_bytes = 1457664;  // a 1.44 MB diskette, formatted

// Empties the directory `root` of drive `letter`, which must hold a `.diskette` marker
// file (without it: refused, nothing changed), and prints the outcome as the format
// command did. Every entry but the marker is removed relative to an open directory, no
// link is followed, and nothing on another file system is touched.
Outcome format_directory(const std::string& root, char letter);

// Writes a fresh FAT12 file system of the diskette's own standard capacity on the
// diskette image or device `path` of drive `letter`, and prints the outcome as the
// format command did. A missing image is made (1.44 MB) only when its name ends in an
// image suffix; an empty file becomes 1.44 MB. Anything else that is not a diskette (a
// size no diskette has, a file holding no FAT file system, a write-protected or locked
// diskette) is refused with nothing changed. Every check is made on the descriptor that
// is then written.
Outcome format_image(const std::string& path, char letter);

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
// Makes `handler` the action of `signal` for one delivery, after which the default is
// back for the handler to raise the signal again, unless the signal is ignored: a
// signal the caller chose to ignore stays ignored.
void handle_unless_ignored(int signal, void (*handler)(int));

// `text` with each line longer than `columns` broken at its last blank that fits (at
// `columns` where there is none), so no line the stand-in prints wraps on a screen one
// column wider, wherever on the row it starts. Columns are counted in characters.
std::string wrapped(std::string_view text, std::size_t columns = 79);

// Prints `text` on standard output, its lines broken as `wrapped` breaks them.
void say(std::string_view text);

// "Format complete" and the two capacity lines, as the format command printed them.
void say_complete(unsigned long long total_bytes, unsigned long long available_bytes);

// A failure on standard error, naming where it happened (a host path, shown with its
// controls as `?`).
void report(const std::string& where, const char* what);

}  // namespace stand_ins
