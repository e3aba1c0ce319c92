// See program_options.hpp.
#include "services/program_options.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "disk/disk.hpp"
#include "text/printable.hpp"

namespace console {
namespace {

std::string quoted(std::string_view argument) {
    // Put together in place: "'" + ... + "'" draws a false -Wrestrict from g++ 12 at -O3.
    std::string out = "'";
    out += printable(argument);
    out += '\'';
    return out;
}

// What stands at a drive's path, looked at once.
struct AtPath {
    bool there = false;
    int error = 0;  // why it is not there
    struct stat st {};
};

AtPath look_at(const std::string& path) {
    AtPath at;
    at.there = ::stat(path.c_str(), &at.st) == 0;
    if (!at.there) at.error = errno;
    return at;
}

// Nothing there, or a part of the way that is no folder: the path can still be made.
bool missing(const AtPath& at) {
    return at.error == ENOENT || at.error == ENOTDIR;
}

// Why a path is not there, in words; any failure but its absence is told as it is.
std::string not_there(const AtPath& at) {
    return missing(at) ? "does not exist"
                       : std::string("cannot be looked at (") + std::strerror(at.error) + ")";
}

// Format makes a missing image, but not one a link names: it would be made wherever the
// link leads.
bool dangling_link(const std::string& path, const AtPath& at) {
    struct stat link {};
    return missing(at) && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
}

// What a path that names no drive is.
std::string no_drive_kind(const AtPath& at) {
    if (!at.there) return "path that is gone";
    if (S_ISCHR(at.st.st_mode)) return "character device";
    if (S_ISFIFO(at.st.st_mode)) return "FIFO";
    if (S_ISSOCK(at.st.st_mode)) return "socket";
    return "file of no kind a drive can be";
}

// The kind of a drive for --drives, with what the start does where it is not there;
// C: of an installed command is the package directory its start makes or refuses.
std::string kind_of(char letter, const Drive& drive, const PackageStart* package) {
    const AtPath at = look_at(drive.path);
    const bool package_dir = package != nullptr && letter == 'C';
    const std::string fails = package_dir && !package->fails.empty()
                                  ? " (the start fails: " + printable(package->fails) + ")"
                                  : "";
    if (at.there) {
        if (S_ISDIR(at.st.st_mode)) return "folder" + fails;
        if (S_ISBLK(at.st.st_mode)) return "device";
        return "image, " + std::to_string(at.st.st_size) + " bytes";
    }
    if (drive.kind == DriveKind::diskette) {
        if (dangling_link(drive.path, at))
            return "image, a symbolic link to nothing (format refuses it)";
        return "image, " + not_there(at) + (missing(at) ? " (format makes it)" : "");
    }
    if (package_dir)
        return "folder, " + not_there(at) + (fails.empty() ? " (the next start makes it)" : fails);
    return "folder, " + not_there(at) + " (the program does not start)";
}

// The path of the package directory's diskette for `letter` that the next start makes.
std::optional<std::string> made_at_start(char letter, const PackageStart* package) {
    if (package == nullptr) return std::nullopt;
    for (const auto& [made, path] : package->diskettes)
        if (made == letter) return path;
    return std::nullopt;
}

ProgramOptions wrong(std::string why) {
    ProgramOptions options;
    options.action = ProgramAction::wrong;
    options.wrong = std::move(why);
    return options;
}

// The path of `--drive-x PATH` or `--drive-x=PATH` at argv[i], moving i past it; false
// with `why` when it has none.
bool drive_path(int argc, char** argv, int& i, std::string& path, std::string& why) {
    const std::string_view arg = argv[i];
    const auto equals = arg.find('=');
    // Without an equals sign `equals` is npos, and substr takes the whole argument. Only the first
    // one splits: `--drive-a=/x=y` gives the path `/x=y`.
    const std::string_view option = arg.substr(0, equals);
    if (equals != std::string_view::npos) {
        path = std::string(arg.substr(equals + 1));
    } else if (i + 1 < argc) {
        // Moves the caller's loop index too, so the path is not parsed again as an option.
        // Whatever comes next is taken, even with a leading dash: `--drive-a --drives` names a
        // path `--drives`.
        path = argv[++i];
    } else {
        path.clear();
    }
    if (path.empty()) why = "option " + quoted(option) + " needs a path";
    return !path.empty();
}

// The options that are answered alone: help or version; run for any other argument.
ProgramAction lone_action(std::string_view arg) {
    if (arg == "--help" || arg == "-h") return ProgramAction::help;
    if (arg == "--version") return ProgramAction::version;
    return ProgramAction::run;
}

}  // namespace

ProgramOptions parse_program_options(int argc, char** argv) {
    ProgramOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const ProgramAction alone = lone_action(arg);
        if (alone != ProgramAction::run) {
            // Named with the argument that is one too many, the first beside it.
            if (argc != 2)
                return wrong(quoted(arg) +
                             " takes no other argument: " + quoted(argv[i == 1 ? 2 : 1]));
            options.action = alone;
            return options;
        }
        std::string why;
        if (arg == "--drives") {
            options.action = ProgramAction::drives;
        } else if (arg == "--drive-a" || arg.starts_with("--drive-a=")) {
            if (!drive_path(argc, argv, i, options.drives.a, why)) return wrong(why);
        } else if (arg == "--drive-b" || arg.starts_with("--drive-b=")) {
            if (!drive_path(argc, argv, i, options.drives.b, why)) return wrong(why);
        } else if (arg.starts_with("-") && arg != "-") {
            return wrong("unknown option " + quoted(arg));
        } else {
            return wrong("unexpected argument " + quoted(arg));
        }
    }
    return options;
}

std::string usage_of(const char* name) {
    const std::string n = name;
    return "usage: " + n + " [--drive-a PATH] [--drive-b PATH] [--drives]\n       " + n +
           " --help | -h | --version\n";
}

std::string version_line(const char* name) {
    return std::string(name) + " " + package_version + "\n";
}

int write_answer(const char* name, std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
        std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", name, std::strerror(errno));
    return 1;
}

std::optional<int> answer_help_or_version(const char* name, const char* help, int argc,
                                          char** argv) {
    if (argc != 2) return std::nullopt;
    switch (lone_action(argv[1])) {
        case ProgramAction::help:
            return write_answer(name, help);
        case ProgramAction::version:
            return write_answer(name, version_line(name));
        default:
            return std::nullopt;
    }
}

int report_usage_error(const char* name, const ProgramOptions& options) {
    std::fprintf(stderr, "%s: %s\n%s", name, options.wrong.c_str(), usage_of(name).c_str());
    return 2;
}

std::string describe_drives(const DriveTable& drives, const PackageStart* package) {
    std::string out;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::optional<Drive> drive = drives.drive(letter);
        std::string kind;
        if (drive) {
            kind = kind_of(letter, *drive, package);
        } else if (const auto made = made_at_start(letter, package)) {
            drive = Drive{*made, DriveKind::directory,
                          std::string("diskette-") + static_cast<char>(letter + 32)};
            kind = package->fails.empty()
                       ? "folder, does not exist (the next start makes it)"
                       : "folder, does not exist (not made: the start fails at C:)";
        } else if ((drive = drives.unusable(letter))) {
            kind = no_drive_kind(look_at(drive->path)) +
                   ", not a drive (\"Invalid drive or not connected.\")";
        } else {
            continue;
        }
        out += std::string(1, letter) + ": " + kind + ": " + printable(drive->path);
        if (!drive->named_by.empty()) out += " (" + drive->named_by + ")";
        out += "\n";
        if (const std::string journal = journal_note(*drive); !journal.empty())
            out += "   " + printable(journal) + "\n";
    }
    return out;
}

bool check_drives(const char* name, const DriveTable& drives) {
    bool usable = true;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (letter == drives.current()) continue;
        if (const auto given = drives.unusable(letter)) {
            std::fprintf(stderr,
                         "%s: drive %c: %s (%s) is a %s, not a drive; %c: is not connected\n", name,
                         letter, printable(given->path).c_str(), given->named_by.c_str(),
                         no_drive_kind(look_at(given->path)).c_str(), letter);
            continue;
        }
        const auto drive = drives.drive(letter);
        if (!drive) continue;
        const AtPath at = look_at(drive->path);
        if (at.there) continue;
        const std::string path = printable(drive->path);
        if (drive->kind == DriveKind::diskette) {
            const std::string then =
                dangling_link(drive->path, at) ? " (a symbolic link to nothing; format refuses it)"
                : missing(at)                  ? "; format " + std::string(1, letter) + ": makes it"
                                               : "";
            std::fprintf(stderr, "%s: drive %c: %s (%s) %s%s\n", name, letter, path.c_str(),
                         drive->named_by.c_str(), not_there(at).c_str(), then.c_str());
            continue;
        }
        std::fprintf(stderr, "%s: drive %c: %s (%s) %s;\n", name, letter, path.c_str(),
                     drive->named_by.c_str(), not_there(at).c_str());
        if (missing(at))
            std::fprintf(
                stderr,
                "  make the folder, or name a new image ending in .img, .ima, .dsk or .vfd\n");
        usable = false;
    }
    return usable;
}

}  // namespace console
