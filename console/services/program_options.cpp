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
    return "'" + printable(argument) + "'";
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
    const std::string_view option = arg.substr(0, equals);
    if (equals != std::string_view::npos) {
        path = std::string(arg.substr(equals + 1));
    } else if (i + 1 < argc) {
        path = argv[++i];
    } else {
        path.clear();
    }
    if (path.empty()) why = "option " + quoted(option) + " needs a path";
    return !path.empty();
}

}  // namespace

ProgramOptions parse_program_options(int argc, char** argv) {
    ProgramOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        ProgramAction alone = ProgramAction::run;
        if (arg == "--help" || arg == "-h") alone = ProgramAction::help;
        if (arg == "--version") alone = ProgramAction::version;
        if (alone != ProgramAction::run) {
            if (argc != 2) return wrong(quoted(arg) + " takes no other argument");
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
           " --help | --version\n";
}

int answer(const char* name, std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
        std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", name, std::strerror(errno));
    return 1;
}

int answer_help_or_version(const char* name, const char* help, int argc, char** argv) {
    if (argc != 2) return -1;
    const std::string_view arg = argv[1];
    if (arg == "--help" || arg == "-h") return answer(name, help);
    if (arg == "--version") return answer(name, std::string(name) + " " + package_version + "\n");
    return -1;
}

int refuse(const char* name, const ProgramOptions& options) {
    std::fprintf(stderr, "%s: %s\n%s", name, options.wrong.c_str(), usage_of(name).c_str());
    return 2;
}

std::string describe_drives(const DriveTable& drives) {
    std::string out;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const auto drive = drives.drive(letter);
        if (!drive) continue;
        struct stat st {};
        const bool there = ::stat(drive->path.c_str(), &st) == 0;
        std::string kind;
        if (!there)
            kind = drive->kind == DriveKind::diskette ? "image, does not exist (format makes it)"
                                                      : "folder, does not exist";
        else if (S_ISDIR(st.st_mode))
            kind = "folder";
        else if (S_ISBLK(st.st_mode))
            kind = "device";
        else
            kind = "image, " + std::to_string(st.st_size) + " bytes";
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
        const auto drive = drives.drive(letter);
        struct stat st {};
        if (letter == drives.current() || !drive || ::stat(drive->path.c_str(), &st) == 0) continue;
        const std::string path = printable(drive->path);
        if (drive->kind == DriveKind::diskette) {
            std::fprintf(stderr, "%s: drive %c: %s (%s) does not exist; format %c: makes it\n",
                         name, letter, path.c_str(), drive->named_by.c_str(), letter);
            continue;
        }
        std::fprintf(stderr,
                     "%s: drive %c: %s (%s) does not exist;\n"
                     "  make the folder, or name a new image ending in .img, .ima, .dsk or .vfd\n",
                     name, letter, path.c_str(), drive->named_by.c_str());
        usable = false;
    }
    return usable;
}

}  // namespace console
