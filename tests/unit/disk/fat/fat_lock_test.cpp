// The locks a change holds on an image: refused while another open of the image holds
// either kind emulators take, each kind both ways, and given back when the change is over;
// a lock call that fails in any way changes nothing, for a format as for an erase.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "disk/disk.hpp"
#include "disk/disk_error.hpp"
#include "disk/fat/fat_format.hpp"
#include "disk/fat/fat_lock.hpp"
#include "error_of.hpp"
#include "fat_image.hpp"
#include "sys/fd.hpp"
#include "temp_dir.hpp"

namespace {

using console::UniqueFd;
using console::fat::ImageLock;
using testing_support::error_of;

bool ofd_lock(int fd, short type) {
    struct flock whole {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &whole) == 0;
}

struct Holder {
    const char* kind;
    std::function<bool(int)> hold;  // true when it got the lock
};

TEST(ImageLock, RefusedWhileAnotherHoldsEitherKindAndGivenBack) {
    testing_support::TempDir tmp;
    const std::string image = tmp.write("a.img", std::string(4096, 'x')).string();
    const auto open_image = [&] { return UniqueFd(::open(image.c_str(), O_RDWR | O_CLOEXEC)); };
    const std::vector<Holder> holders = {
        {"flock", [](int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }},
        {"shared flock", [](int fd) { return ::flock(fd, LOCK_SH | LOCK_NB) == 0; }},
        {"OFD write lock", [](int fd) { return ofd_lock(fd, F_WRLCK); }},
        {"OFD read lock", [](int fd) { return ofd_lock(fd, F_RDLCK); }},
    };
    for (const auto& h : holders) {
        SCOPED_TRACE(h.kind);
        const UniqueFd ours = open_image();
        {
            // Another program's open of the image, holding its lock.
            const UniqueFd theirs = open_image();
            ASSERT_TRUE(h.hold(theirs.get()));
            EXPECT_EQ(error_of([&] { ImageLock lock(ours.get(), image); }),
                      console::err::permission_denied);
        }
        {
            // Free again: ours is taken, and while held the other cannot take its own.
            ImageLock lock(ours.get(), image);
            const UniqueFd theirs = open_image();
            EXPECT_FALSE(h.hold(theirs.get()));
        }
        const UniqueFd theirs = open_image();
        EXPECT_TRUE(h.hold(theirs.get())) << "the lock is given back";
    }
}

}  // namespace

namespace {

namespace fs = std::filesystem;
using console::fat::FormatVerdict;

// A lock call that fails, however it fails, changes nothing: another program's lock
// (EWOULDBLOCK, EACCES) is said as such, any other errno refuses too, for a format as for
// an erase.
TEST(ImageLock, ALockCallThatFailsInAnyWayChangesNothing) {
    testing_support::TempDir tmp;
    tmp.mkdir("c");
    tmp.mkdir("state");
    const testing_support::FatImage image(tmp.path() / "a.img");
    image.put("REPORT.WKS", "report");
    const std::string before = image.bytes();
    const std::string state = (tmp.path() / "state").string();
    const struct {
        int error;
        FormatVerdict format;
        int erase;
    } cases[] = {
        {EWOULDBLOCK, FormatVerdict::locked, 70}, {EACCES, FormatVerdict::locked, 70},
        {ENOLCK, FormatVerdict::failed, 51},      {EINVAL, FormatVerdict::failed, 51},
        {EBADF, FormatVerdict::failed, 51},       {EDEADLK, FormatVerdict::failed, 51},
        {EIO, FormatVerdict::failed, 57},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::strerror(c.error));
        int asked = 0;
        const console::fat::DisketteWrites writes{nullptr, state, [&](int) {
                                                      ++asked;
                                                      return c.error;
                                                  }};
        const auto formatted = console::fat::format_diskette(image.str(), writes);
        EXPECT_EQ(formatted.verdict, c.format);
        if (c.format == FormatVerdict::failed) {
            EXPECT_NE(formatted.why.find(std::strerror(c.error)), std::string::npos)
                << formatted.why;
        }
        console::DriveTable table((tmp.path() / "c").string());
        table.map_diskette('A', image.str());
        console::Disk disk(std::move(table), console::volume_opener(writes));
        EXPECT_EQ(error_of([&] { disk.delete_file("A:REPORT.WKS"); }), c.erase);
        EXPECT_EQ(asked, 2);
        EXPECT_EQ(image.bytes(), before);
        EXPECT_TRUE(fs::is_empty(state));
    }
}

}  // namespace
