// See format.hpp: a drive that is a diskette (an image file or a diskette drive's
// device) gets a fresh FAT12 file system from mformat, at the capacity the diskette
// already has. The path is opened once, without access (O_PATH, so no device notices);
// every check is made on that descriptor and on the one reopened from it for writing,
// which is the one the tools write. A link swapped in meanwhile, or a hard disk named by
// mistake, is therefore never written.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "disk/fat/mdir_output.hpp"
#include "disk/fat/mtools.hpp"
#include "format.hpp"
#include "sys/fd.hpp"
#include "sys/host_paths.hpp"
#include "text/printable.hpp"

namespace stand_ins {
namespace {

using console::UniqueFd;

// The diskettes the diskette system formatted, by their size in bytes; mformat knows
// each one's geometry by its size in KB.
struct Capacity {
    unsigned long long bytes;
    const char* kilobytes;  // mformat's -f
};

constexpr std::array<Capacity, 8> capacities = {{
    {163840, "160"},
    {184320, "180"},
    {327680, "320"},
    {368640, "360"},
    {737280, "720"},
    {1228800, "1200"},
    {1474560, "1440"},
    {2949120, "2880"},
}};
constexpr const Capacity& blank_capacity = capacities[6];  // a new or empty image
constexpr unsigned long long largest_bytes = capacities.back().bytes;

const Capacity* capacity_of(unsigned long long bytes) {
    for (const Capacity& c : capacities)
        if (c.bytes == bytes) return &c;
    return nullptr;
}

// The names under which an image file is made when there is none yet.
bool has_image_suffix(const std::string& path) {
    static constexpr const char* suffixes[] = {".img", ".ima", ".dsk", ".vfd"};
    if (path.size() < 5 || path[path.size() - 5] == '/') return false;
    std::string end = path.substr(path.size() - 4);
    for (char& c : end)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return std::find(std::begin(suffixes), std::end(suffixes), end) != std::end(suffixes);
}

// A block device's size from sysfs, which needs no access to the device itself.
bool device_bytes(const struct stat& st, unsigned long long& bytes) {
    std::ifstream size("/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":" +
                       std::to_string(minor(st.st_rdev)) + "/size");
    unsigned long long sectors = 0;
    if (!(size >> sectors)) return false;
    bytes = sectors * 512;
    return true;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_rdev == b.st_rdev;
}

// True when the file holds only zero bytes (as `truncate` or dd from /dev/zero make a
// blank image): nothing on it to lose.
bool all_zero(int fd, unsigned long long bytes) {
    std::vector<char> block(1 << 16);
    for (unsigned long long at = 0; at < bytes;) {
        const ssize_t n = ::pread(fd, block.data(), block.size(), static_cast<off_t>(at));
        if (n <= 0) return false;
        if (std::any_of(block.begin(), block.begin() + n, [](char c) { return c != 0; }))
            return false;
        at += static_cast<unsigned long long>(n);
    }
    return true;
}

class ImageFormat {
  public:
    ImageFormat(const std::string& path, char letter)
        : path_(path), drive_(std::string(1, letter) + ": (" + console::printable(path) + ")") {}

    Outcome run() {
        if (console::find_on_path("mformat", search_path()).empty()) {
            say("Cannot format drive " + drive_ +
                ": mformat was not found. Install the Debian package mtools "
                "(apt-get install mtools).\nNothing was changed.\n");
            return Outcome::refused;
        }
        const Checked checked = open_checked();
        if (!checked.capacity) return checked.refusal;
        return write_file_system(*checked.capacity);
    }

  private:
    static std::string search_path() { return console::search_path(); }

    // What the checks make of the drive: the capacity to format the descriptor `fd_` at,
    // or, when it is not to be written, the outcome (already said).
    struct Checked {
        const Capacity* capacity = nullptr;
        Outcome refusal = Outcome::refused;
    };

    static Checked format_at(const Capacity& capacity) { return {&capacity, Outcome::complete}; }
    static Checked refuse(Outcome outcome) { return {nullptr, outcome}; }

    Checked not_a_diskette(const std::string& why) {
        say("Drive " + drive_ + " " + why + "\nNothing was changed.\n");
        return refuse(Outcome::refused);
    }

    Checked write_protected() {
        say("\nDisk is write-protected. Nothing was changed.\n\n");
        return refuse(Outcome::unchanged);
    }

    Checked open_checked() {
        UniqueFd place(::open(path_.c_str(), O_PATH | O_CLOEXEC));
        if (!place) {
            if (errno == ENOENT) return create();
            report(drive_, std::strerror(errno));
            return refuse(Outcome::unchanged);
        }
        struct stat st {};
        if (::fstat(place.get(), &st) != 0) {
            report(drive_, std::strerror(errno));
            return refuse(Outcome::unchanged);
        }
        device_ = S_ISBLK(st.st_mode);
        if (!S_ISREG(st.st_mode) && !device_)
            return not_a_diskette("is not a diskette image or a diskette drive.");
        unsigned long long bytes = static_cast<unsigned long long>(st.st_size);
        if (device_ && !device_bytes(st, bytes))
            return not_a_diskette("is a device whose size cannot be read: it is not a diskette.");
        if (device_ && bytes == 0) {
            say("\nNo disk inserted in drive " + drive_ + ", or drive door open.\n\n");
            return refuse(Outcome::unchanged);
        }
        const Capacity* capacity = bytes == 0 ? &blank_capacity : capacity_of(bytes);
        if (!capacity) return wrong_size(bytes);
        if (!device_ && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return write_protected();

        // The same file, now for writing: reopened through the descriptor, not the path.
        fd_.reset(::open(("/proc/self/fd/" + std::to_string(place.get())).c_str(),
                         O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        if (!fd_) {
            if (errno == EACCES || errno == EPERM || errno == EROFS) return write_protected();
            report(drive_, std::strerror(errno));
            return refuse(Outcome::unchanged);
        }
        struct stat now {};
        if (::fstat(fd_.get(), &now) != 0 || !same_file(st, now) ||
            (!device_ && now.st_size != st.st_size))
            return not_a_diskette("changed while it was being checked.");
        return device_ ? check_device(*capacity) : check_image(*capacity, bytes);
    }

    // An image of a diskette's size is one when it holds a FAT file system (mtools finds
    // one, however damaged its files) or nothing at all (only zero bytes).
    Checked check_image(const Capacity& capacity, unsigned long long bytes) {
        if (!lock()) return refuse(Outcome::unchanged);
        if (bytes == 0 || all_zero(fd_.get(), bytes)) return format_at(capacity);
        const console::ProgramRun info = console::mtools::run(
            {{"minfo", {"-i", console::mtools::image, "::"}}}, fd_.get(), 1 << 16);
        if (!info.ok())
            return not_a_diskette(
                "holds no FAT file system: it is not a diskette image, and format leaves it "
                "alone.");
        return format_at(capacity);
    }

    Checked wrong_size(unsigned long long bytes) {
        if (bytes > largest_bytes)
            return not_a_diskette("holds " + std::to_string(bytes) +
                                  " bytes, more than a 2.88 MB diskette: it is not a diskette, "
                                  "and format leaves it alone.");
        return not_a_diskette("holds " + std::to_string(bytes) +
                              " bytes, which is the size of no diskette (160, 180, 320, 360 or "
                              "720 KB, 1.2, 1.44 or 2.88 MB): format leaves it alone.");
    }

    // A diskette in a drive may be new and hold nothing yet: only its size counts, and
    // its write-protect tab.
    Checked check_device(const Capacity& capacity) {
        std::uint64_t bytes = 0;
        if (::ioctl(fd_.get(), BLKGETSIZE64, &bytes) != 0 || bytes != capacity.bytes)
            return not_a_diskette("changed while it was being checked.");
        int read_only = 0;
        if (::ioctl(fd_.get(), BLKROGET, &read_only) == 0 && read_only != 0)
            return write_protected();
        if (!lock()) return refuse(Outcome::unchanged);
        return format_at(capacity);
    }

    // A missing image is made only under a name that says it is one: a drive variable
    // naming a folder that is not there yet must not become a file.
    Checked create() {
        struct stat link {};
        if (::lstat(path_.c_str(), &link) == 0)
            return not_a_diskette(
                "is a symbolic link to nothing. Make the image it leads to first, or point it "
                "at one.");
        if (!has_image_suffix(path_))
            return not_a_diskette(
                "does not exist. Format makes a new diskette image only under a name ending in "
                ".img, .ima, .dsk or .vfd. To use this name, make the file first (touch it, or "
                "/usr/sbin/mkfs.fat -C NAME 1440); for a folder, make the folder.");
        fd_.reset(::open(path_.c_str(),
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666));
        if (!fd_) {
            if (errno == EEXIST) return not_a_diskette("changed while it was being checked.");
            if (errno == EACCES || errno == EPERM || errno == EROFS) return write_protected();
            report(drive_, std::strerror(errno));
            return refuse(Outcome::unchanged);
        }
        created_ = true;
        if (!lock()) return refuse(Outcome::unchanged);
        return format_at(blank_capacity);
    }

    // The locks emulators take on an image they have inserted (flock, and an
    // open-file-description lock), held until the format is over; an image another
    // program holds is left alone.
    bool lock() {
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0 &&
            ::fcntl(fd_.get(), F_OFD_SETLK, &whole) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EAGAIN && errno != EACCES) return true;
        say("\nDrive " + drive_ +
            " is in use: another program holds it locked. Nothing was changed.\n\n");
        if (created_) remove_created();
        return false;
    }

    Outcome write_file_system(const Capacity& capacity) {
        // An image is emptied first, so nothing of what it held is left in its free space.
        if (!device_ && (::ftruncate(fd_.get(), 0) != 0 ||
                         ::ftruncate(fd_.get(), static_cast<off_t>(capacity.bytes)) != 0))
            return not_complete(std::strerror(errno));
        const console::ProgramRun made = console::mtools::run(
            {{"mformat", {"-i", console::mtools::image, "-f", capacity.kilobytes, "::"}}},
            fd_.get(), 1 << 20);
        if (!made.ok()) {
            // A diskette whose tab the drive reports only when it is written.
            if (device_ && written_protected(made.errors)) {
                write_protected();
                return Outcome::unchanged;
            }
            return not_complete(made.errors.empty() ? "mformat failed" : made.errors);
        }
        if (::fsync(fd_.get()) != 0) return not_complete(std::strerror(errno));
        const console::ProgramRun listed = console::mtools::run(
            {{"mdir", {"-i", console::mtools::image, "::/"}}}, fd_.get(), 1 << 20);
        const auto root = console::parse_mdir(listed.output);
        if (!listed.ok() || !root) return not_complete("the new file system cannot be read");
        say_complete(root->bytes_free, root->bytes_free);
        return Outcome::complete;
    }

    static bool written_protected(const std::string& errors) {
        for (const char* words : {"Operation not permitted", "Permission denied",
                                  "Read-only file system", "write protected"})
            if (errors.find(words) != std::string::npos) return true;
        return false;
    }

    Outcome not_complete(const std::string& why) {
        std::string words = why;
        while (!words.empty() && words.back() == '\n')
            words.pop_back();
        // The tools' lines, one after another.
        for (auto at = words.find('\n'); at != std::string::npos; at = words.find('\n', at))
            words.replace(at, 1, "; ");
        report(drive_, console::printable(words).c_str());
        if (created_) remove_created();
        std::printf("\nFormat not complete.\n\n");
        return Outcome::failed;
    }

    // An image made only for this format goes again, if the name is still the one made.
    void remove_created() {
        struct stat made {};
        struct stat named {};
        if (::fstat(fd_.get(), &made) == 0 && ::lstat(path_.c_str(), &named) == 0 &&
            same_file(made, named))
            ::unlink(path_.c_str());
    }

    std::string path_;
    std::string drive_;
    UniqueFd fd_;
    bool device_ = false;
    bool created_ = false;
};

}  // namespace

Outcome format_image(const std::string& path, char letter) {
    return ImageFormat(path, letter).run();
}

}  // namespace stand_ins
