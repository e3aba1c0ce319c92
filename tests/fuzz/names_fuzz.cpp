// Fuzzes typed names against a small tree of drives: the input, typed as a diskette user
// types a name, goes through parse_typed_name and resolve_dirs on the drive's HostVolume
// (and pick_by_case for its last part), and must never resolve to a place outside its own drive's
// root, whatever `..`, separators, case or symbolic links it uses. The tree holds links out of the
// drive, into the other drive, absolute ones and a loop. An input starting with byte 0 is taken as
// a host path for the two ways of opening beneath a root (the kernel's and the walk for kernels
// without it), which must both stay beneath it, and as a host name shown in a listing and typed
// back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "disk/disk_error.hpp"
#include "disk/drives.hpp"
#include "disk/host/beneath.hpp"
#include "disk/host/host_volume.hpp"
#include "disk/listing.hpp"
#include "disk/rules.hpp"
#include "disk/wildcard.hpp"
#include "fuzz_check.hpp"
#include "text/cp437.hpp"

namespace {

namespace fs = std::filesystem;
using fuzz::check;

// <top>/c and <top>/b are drives C: and B:; <top>/outside is on no drive.
struct Tree {
    fs::path top;
    fs::path c;
    fs::path b;
    int c_root = -1;
    console::DriveTable drives{""};

    Tree() {
        std::string pattern = (fs::temp_directory_path() / "tarnwick-fuzz-XXXXXX").string();
        check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
        top = fs::canonical(pattern);
        c = top / "c";
        b = top / "b";
        for (const char* dir : {"c/DATA/Deep", "c/data2", "c/Sub", "c/\xC3\xA9t\xC3\xA9",
                                "b/letters", "outside/inner"})
            fs::create_directories(top / dir);
        for (const char* file : {"c/report.wks", "c/REPORT.txt", "c/Report.txt", "c/DATA/x",
                                 "c/DATA/Deep/y", "b/letters/dear.txt", "outside/secret"})
            close(::open((top / file).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        const std::pair<const char*, std::string> links[] = {
            {"c/in_link", "DATA"},
            {"c/deep_link", "DATA/Deep"},
            {"c/Sub/back", "../DATA"},
            {"c/out_link", "../outside"},
            {"c/Sub/far", "../../outside/inner"},
            {"c/abs_link", (top / "outside").string()},
            {"c/abs_inside", (top / "c/DATA").string()},
            {"c/loop", "loop"},
            {"c/up", ".."},
            {"b/to_c", "../c"},
            {"b/self", "."},
        };
        for (const auto& [link, target] : links)
            fs::create_symlink(target, top / link);
        drives = console::DriveTable(c.string());
        drives.map('B', b.string());
        c_root = ::open(c.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        check(c_root >= 0, "open drive C:");
    }
    ~Tree() {
        std::error_code ignored;
        fs::remove_all(top, ignored);
    }
};

Tree& tree() {
    static Tree t;
    return t;
}

// Where a descriptor leads, as the kernel names it.
std::string path_of(int fd) {
    std::error_code e;
    const fs::path p = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), e);
    check(!e, "read the path of a descriptor");
    return p.string();
}

bool beneath(const std::string& path, const fs::path& root) {
    const std::string r = root.string();
    return path == r ||
           (path.size() > r.size() && path.compare(0, r.size(), r) == 0 && path[r.size()] == '/');
}

void typed_name(std::string_view typed) {
    Tree& t = tree();
    console::TypedName name;
    try {
        name = console::parse_typed_name(typed);
    } catch (const console::DiskError& e) {
        check(e.number() == 64, "a name that cannot be split is a bad file name");
        return;
    }
    check(name.drive == 0 || (name.drive >= 'A' && name.drive <= 'Z'), "a drive is a letter");
    for (const std::string& dir : name.dirs) {
        check(!dir.empty() && dir != "." && dir != "..", "directory parts are applied");
        check(dir.find_first_of("\\/:") == std::string::npos, "no separator inside a part");
    }
    check(name.last.find_first_of("\\/:") == std::string::npos, "no separator in the last part");

    const char drive = name.drive == 0 ? 'C' : name.drive;
    const auto root_path = t.drives.root(drive);
    if (!root_path) return;  // 68: not a drive
    console::HostVolume volume(*root_path, std::string(typed));
    console::Dir dir;
    console::UniqueFd place;
    try {
        dir = console::resolve_dirs(volume, name.dirs, std::string(typed));
        place = volume.open_dir(dir);
    } catch (const console::DiskError& e) {
        // A directory missing or refused on the way, ambiguous case.
        check(e.number() == 76 || e.number() == 64,
              "resolving fails with 76 or 64, not " + std::to_string(e.number()));
        return;
    }
    const fs::path root = drive == 'B' ? t.b : t.c;
    const std::string where = path_of(place.get());
    check(beneath(where, root),
          "resolved beneath its drive: " + fuzz::escaped(typed) + " -> " + fuzz::escaped(where));

    // The last part: what the services look up there is one entry of that directory.
    if (name.last.empty() || name.last == "." || name.last == ".." ||
        console::has_wildcard(name.last))
        return;
    const std::string& last = name.last;
    try {
        const auto entry =
            console::pick_by_case(volume.matching(dir, last), last, std::string(typed));
        if (entry) {
            check(console::equal_ignoring_case(entry->name, last),
                  "the entry found differs from the name only in case");
            check(entry->name.find('/') == std::string::npos, "an entry is one component");
        }
    } catch (const console::DiskError& e) {
        check(e.number() == 64 || e.number() == 75 || e.number() == 76,
              "the lookup fails with 64, 75 or 76, not " + std::to_string(e.number()));
    }
}

void host_path(std::string_view path) {
    Tree& t = tree();
    const std::string text(path);
    if (text.find('\0') != std::string::npos || (!text.empty() && text.front() == '/')) return;
    for (const bool walk : {false, true}) {
        const int fd = walk ? console::open_beneath_by_walk(t.c_root, text, O_PATH)
                            : console::open_beneath(t.c_root, text, O_PATH);
        if (fd < 0) continue;
        const std::string where = path_of(fd);
        ::close(fd);
        check(beneath(where, t.c), std::string(walk ? "the walk" : "open_beneath") +
                                       " stays beneath the root: " + fuzz::escaped(text) + " -> " +
                                       fuzz::escaped(where));
    }
}

// A host name as a listing shows it, typed back as a name to erase or rename, must name
// that same entry of that same directory, or be refused (a `?` shown for what code page
// 437 lacks is a wildcard, which no erase or rename takes).
void typed_back(std::string_view host) {
    if (host.empty() || host.front() == '.' || host.size() > 255 ||
        host.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
        return;  // not a name a directory can hold, or one the listing leaves out
    const std::string shown = console::listed_name(host);
    console::TypedName name;
    try {
        name = console::parse_typed_name(shown);
        console::require_one_file(name, shown);
    } catch (const console::DiskError&) {
        return;
    }
    check(
        name.drive == 0 && name.dirs.empty() && name.last == host,
        "a name shown as " + fuzz::escaped(shown) + " names the host entry " + fuzz::escaped(host));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (!bytes.empty() && bytes.front() == '\0') {
        host_path(bytes.substr(1));
        typed_back(bytes.substr(1));
        return 0;
    }
    typed_name(bytes);
    return 0;
}
