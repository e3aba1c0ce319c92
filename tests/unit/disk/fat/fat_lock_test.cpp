// The locks a change holds on an image: refused while another open of the image holds
// either kind emulators take, each kind both ways, and given back when the change is over;
// a lock call that fails in any way changes nothing, for a format as for an erase. A lock
// another holds for a moment, as another copy of the program does, is waited for: the change
// then goes ahead on what the diskette holds by then; one held past the wait refuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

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

constexpr std::chrono::milliseconds no_wait{0};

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
            EXPECT_EQ(error_of([&] { ImageLock lock(ours.get(), image, {}, no_wait); }),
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
        const console::fat::DisketteWrites writes{nullptr, state,
                                                  [&](int) {
                                                      ++asked;
                                                      return c.error;
                                                  },
                                                  no_wait};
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

namespace {

// Another program's open of the image holding both locks, as another copy of this one does
// while it writes its change.
class OtherHolder {
  public:
    explicit OtherHolder(const std::string& image)
        : fd_(::open(image.c_str(), O_RDWR | O_CLOEXEC)) {
        EXPECT_EQ(console::fat::take_both_locks(fd_.get()), 0);
    }
    void let_go() { fd_.reset(); }

  private:
    UniqueFd fd_;
};

class HeldLock : public ::testing::Test {
  protected:
    HeldLock() : image(tmp.path() / "a.img") {
        image.put("REPORT.WKS", "report");
        image.put("H.TXT", "hello");
        tmp.mkdir("c");
        tmp.mkdir("state");
    }
    console::Disk disk(console::fat::DisketteWrites writes = {}) const {
        writes.state_dir = (tmp.path() / "state").string();
        console::DriveTable table((tmp.path() / "c").string());
        table.map_diskette('A', image.str());
        return console::Disk(std::move(table), console::volume_opener(std::move(writes)));
    }
    testing_support::TempDir tmp;
    testing_support::FatImage image;
};

// The lock is held when the change first asks for it, and let go (the other program's
// change done) before it asks again: no timing, the other lets go inside the first call.
TEST_F(HeldLock, ALockHeldForAMomentIsWaitedFor) {
    const struct {
        const char* name;
        std::function<void(console::Disk&)> other;  // what the holder did meanwhile
        int error;
        std::set<std::string> names;
    } cases[] = {
        {"it changed nothing", [](console::Disk&) {}, 0, {"H.TXT"}},
        {"it erased another file", [](console::Disk& d) { d.delete_file("A:H.TXT"); }, 0, {}},
        {"it erased the same file",
         [](console::Disk& d) { d.delete_file("A:REPORT.WKS"); },
         71,
         {"H.TXT"}},
        {"it renamed the same file",
         [](console::Disk& d) { d.rename_file("A:REPORT.WKS", "A:SALES.WKS"); },
         71,
         {"H.TXT", "SALES.WKS"}},
    };
    const std::string pristine = image.bytes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        image.write(0, pristine);
        int asked = 0;
        OtherHolder holder(image.str());
        console::fat::DisketteWrites writes;
        writes.lock = [&](int fd) {
            const int e = console::fat::take_both_locks(fd);
            if (++asked == 1) {
                EXPECT_EQ(e, EWOULDBLOCK);
                holder.let_go();
                console::Disk other = disk();
                c.other(other);
            }
            return e;
        };
        console::Disk ours = disk(writes);
        EXPECT_EQ(error_of([&] { ours.delete_file("A:REPORT.WKS"); }), c.error);
        EXPECT_EQ(asked, 2);
        EXPECT_EQ(image.names(), c.names);
        std::string report;
        EXPECT_TRUE(image.clean(report)) << report;
        EXPECT_TRUE(fs::is_empty(tmp.path() / "state"));
    }

    // A format waits the same.
    image.write(0, pristine);
    int asked = 0;
    OtherHolder holder(image.str());
    const console::fat::DisketteWrites writes{
        nullptr, (tmp.path() / "state").string(), [&](int fd) {
            if (++asked == 1) holder.let_go();
            return asked == 1 ? EWOULDBLOCK : console::fat::take_both_locks(fd);
        }};
    EXPECT_EQ(console::fat::format_diskette(image.str(), writes).verdict, FormatVerdict::formatted);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(image.names().empty());
}

// A lock held throughout is asked for again and again until the wait is over, then
// refused: 70, nothing written. The one test that waits the whole bound.
TEST_F(HeldLock, ALockHeldPastTheWaitRefusesTheChange) {
    const std::string before = image.bytes();
    OtherHolder holder(image.str());
    int asked = 0;
    console::fat::DisketteWrites writes;
    writes.lock = [&](int fd) {
        ++asked;
        return console::fat::take_both_locks(fd);
    };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(error_of([&] { disk(writes).delete_file("A:REPORT.WKS"); }), 70);
    EXPECT_GE(std::chrono::steady_clock::now() - start, console::fat::default_lock_wait);
    EXPECT_GT(asked, 1);
    EXPECT_EQ(image.bytes(), before);
    EXPECT_TRUE(fs::is_empty(tmp.path() / "state"));
}

}  // namespace
