// Format of a drive that is a host folder standing for a diskette: the folder emptied
// but for its `.diskette` marker, which it must hold, for a folder without one is no
// diskette. What the format command says of it is its own (stand-ins/).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace console {

// The file that makes a folder a diskette format may empty.
inline constexpr const char* diskette_marker = ".diskette";

struct FolderFormat {
    enum class Verdict {
        emptied,
        no_marker,     // no marker file there: nothing was changed
        unreadable,    // the folder cannot be opened (`error`): nothing was changed
        not_complete,  // `left` entries stay, each told to the caller
    };
    Verdict verdict = Verdict::unreadable;
    int error = 0;
    int left = 0;
    // For emptied: the figures of a 1.44 MB diskette that holds the marker.
    std::uint64_t total_bytes = 0;
    std::uint64_t free_bytes = 0;
};

// Told the host path of an entry that stays, and why.
using LeftBehind = std::function<void(const std::string& where, const char* why)>;

// Empties the folder `root` but for its marker, which must be a regular file there.
// Every entry is removed relative to an open directory, no link is followed, nothing on
// another mount than the root's is touched (same_mount.hpp), and a tree of any depth is
// walked with bounded memory and descriptors; what cannot be removed stays, told to
// `left_behind`.
FolderFormat format_folder(const std::string& root, const LeftBehind& left_behind);

}  // namespace console
