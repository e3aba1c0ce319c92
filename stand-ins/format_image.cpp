// See format.hpp: a drive that is a diskette (an image file or a diskette drive's
// device) gets a fresh 1.44 MB FAT12 file system from mformat. Anything larger than a
// 2.88 MB diskette is refused before it is opened for writing, so a drive variable that
// names a hard disk by mistake cannot erase it.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "disk/fat/mdir_output.hpp"
#include "disk/fat/mtools.hpp"
#include "format.hpp"
#include "sys/fd.hpp"
#include "text/printable.hpp"

namespace stand_ins {
namespace {

using console::UniqueFd;

constexpr unsigned long long image_bytes = 1474560;            // 80 tracks, 2 sides, 18 sectors
constexpr unsigned long long largest_bytes = 2 * image_bytes;  // a 2.88 MB diskette

// A block device's size from sysfs, which needs no permission to open the device.
bool device_bytes(const struct stat& st, unsigned long long& bytes) {
    std::ifstream size("/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":" +
                       std::to_string(minor(st.st_rdev)) + "/size");
    unsigned long long sectors = 0;
    if (!(size >> sectors)) return false;
    bytes = sectors * 512;
    return true;
}

class ImageFormat {
  public:
    ImageFormat(const std::string& path, char letter)
        : path_(path), drive_(std::string(1, letter) + ": (" + console::printable(path) + ")") {}

    Outcome run() {
        if (console::find_on_path("mformat", search_path()).empty()) {
            std::printf(
                "Cannot format drive %s: mformat was not found (Debian package mtools).\n"
                "Nothing was changed.\n",
                drive_.c_str());
            return Outcome::refused;
        }
        const Outcome checked = check();
        if (checked != Outcome::complete) return checked;
        UniqueFd fd = open_for_writing();
        if (!fd) return Outcome::failed;
        return write_file_system(fd);
    }

  private:
    static std::string search_path() {
        const char* path = std::getenv("PATH");
        return path != nullptr && *path != '\0' ? path : "/usr/local/bin:/usr/bin:/bin";
    }

    // Refuses what is no diskette, with nothing opened for writing.
    Outcome check() {
        struct stat st {};
        if (::stat(path_.c_str(), &st) != 0) {
            if (errno == ENOENT) return Outcome::complete;  // made below
            report(drive_, std::strerror(errno));
            return Outcome::failed;
        }
        unsigned long long bytes = 0;
        if (S_ISREG(st.st_mode)) {
            bytes = static_cast<unsigned long long>(st.st_size);
            if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return write_protected();
        } else if (!S_ISBLK(st.st_mode) || !device_bytes(st, bytes)) {
            std::printf(
                "Drive %s is not a diskette image or a diskette drive.\n"
                "Nothing was changed.\n",
                drive_.c_str());
            return Outcome::refused;
        }
        if (bytes > largest_bytes) {
            std::printf(
                "Drive %s\nholds %llu bytes, more than a 2.88 MB diskette: it is not a\n"
                "diskette, and format leaves it alone. Nothing was changed.\n",
                drive_.c_str(), bytes);
            return Outcome::refused;
        }
        if (S_ISBLK(st.st_mode) && bytes < image_bytes) {
            std::printf(
                "The diskette in drive %s\nholds %llu bytes, less than a 1.44 MB "
                "diskette. Nothing was changed.\n",
                drive_.c_str(), bytes);
            return Outcome::refused;
        }
        device_ = S_ISBLK(st.st_mode);
        return Outcome::complete;
    }

    Outcome write_protected() {
        std::printf("\nDrive %s is write-protected. Nothing was changed.\n\n", drive_.c_str());
        return Outcome::failed;
    }

    UniqueFd open_for_writing() {
        UniqueFd fd(::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        if (!fd && errno == ENOENT) {
            fd.reset(::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666));
            created_ = static_cast<bool>(fd);
        }
        if (!fd) {
            if (errno == EACCES || errno == EPERM || errno == EROFS)
                write_protected();
            else
                report(drive_, std::strerror(errno));
        }
        return fd;
    }

    Outcome write_file_system(const UniqueFd& fd) {
        // An image is emptied first, so nothing of what it held is left in its free space.
        if (!device_ && (::ftruncate(fd.get(), 0) != 0 ||
                         ::ftruncate(fd.get(), static_cast<off_t>(image_bytes)) != 0))
            return not_complete(std::strerror(errno));
        const console::ProgramRun made = console::mtools::run(
            {{"mformat", {"-i", console::mtools::image, "-f", "1440", "::"}}}, fd.get(), 1 << 20);
        if (!made.ok()) return not_complete(made.errors.empty() ? "mformat failed" : made.errors);
        if (::fsync(fd.get()) != 0) return not_complete(std::strerror(errno));
        const console::ProgramRun listed = console::mtools::run(
            {{"mdir", {"-i", console::mtools::image, "::/"}}}, fd.get(), 1 << 20);
        const auto root = console::parse_mdir(listed.output);
        if (!listed.ok() || !root) return not_complete("the new file system cannot be read");
        std::printf(
            "\nFormat complete\n\n%10llu bytes total disk space\n%10llu bytes available on "
            "disk\n\n",
            root->bytes_free, root->bytes_free);
        return Outcome::complete;
    }

    Outcome not_complete(const std::string& why) {
        std::string words = why;
        while (!words.empty() && words.back() == '\n')
            words.pop_back();
        report(drive_, console::printable(words).c_str());
        // An image made only for this format goes again.
        if (created_) ::unlink(path_.c_str());
        std::printf("\nFormat not complete.\n\n");
        return Outcome::failed;
    }

    std::string path_;
    std::string drive_;
    bool device_ = false;
    bool created_ = false;
};

}  // namespace

Outcome format_image(const std::string& path, char letter) {
    return ImageFormat(path, letter).run();
}

}  // namespace stand_ins
