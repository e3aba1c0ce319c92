// The format stand-in's parts: the dialogue (format.cpp) and what formatting does to
// each kind of drive (format_*.cpp).
#pragma once

#include <string>

namespace stand_ins {

enum class Outcome { complete, failed, refused };

inline constexpr const char* diskette_marker = ".diskette";
inline constexpr unsigned long long diskette_bytes = 1457664;  // a 1.44 MB diskette, formatted

// Empties the directory `root` of drive `letter`, which must hold a `.diskette` marker
// file (without it: refused, nothing changed), and prints the outcome as the format
// command did. Every entry but the marker is removed relative to an open directory, no
// link is followed, and nothing on another file system is touched.
Outcome format_directory(const std::string& root, char letter);

// Writes a fresh 1.44 MB FAT12 file system on the diskette image or device `path` of
// drive `letter`, making the image file when there is none yet, and prints the outcome
// as the format command did. Anything larger than a 2.88 MB diskette is refused with
// nothing changed, as is a write-protected diskette.
Outcome format_image(const std::string& path, char letter);

// A failure on standard error, naming where it happened (a host path, shown with its
// controls as `?`).
void report(const std::string& where, const char* what);

}  // namespace stand_ins
