// Every change to a diskette is all or nothing at every call it makes through the write
// seam: made to fail there, the image is byte for byte as before; ended there (the
// process gone, in a forked child), the next program to open the diskette finds it as
// before, or as after once the journal had gone. fsck.fat -n finds it clean either way and
// no journal is left. Each test keeps its journals in a state directory of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "counting_seam.hpp"
#include "disk/disk.hpp"
#include "error_of.hpp"
#include "fat_image.hpp"
#include "listing_rows.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using console::Disk;
using testing_support::CountingSeam;
using testing_support::error_of;
using testing_support::FatImage;

struct ChangeCase {
    const char* name;
    std::function<void(Disk&)> change;
};

void PrintTo(const ChangeCase& c, std::ostream* out) {
    *out << c.name;
}

const ChangeCase changes[] = {
    {"erase", [](Disk& d) { d.delete_file("A:REPORT.WKS"); }},
    {"rename to a long name",
     [](Disk& d) { d.rename_file("A:REPORT.WKS", "A:Report for 1987.wks"); }},
    // SUB is full: the move gives it a cluster more.
    {"move into a subdirectory",
     [](Disk& d) { d.rename_file("A:REPORT.WKS", "A:SUB\\MOVED.WKS"); }},
    {"change of case of a long name",
     [](Disk& d) { d.rename_file("A:Long name file.txt", "A:LONG NAME FILE.TXT"); }},
    {"change of case of an 8.3 name",
     [](Disk& d) { d.rename_file("A:REPORT.WKS", "A:report.wks"); }},
};

class EveryCall : public ::testing::TestWithParam<ChangeCase> {
  protected:
    EveryCall() : image(tmp.path() / "a.img") {
        image.put("REPORT.WKS", "report");
        image.put("Long name file.txt", "long");
        image.mkdir("SUB");
        std::vector<std::string> files;
        for (int i = 0; i < 14; ++i) {  // with "." and "..", one cluster of records
            files.push_back("F" + std::to_string(i) + ".TXT");
            tmp.write("files/" + files.back(), "f");
        }
        image.put_all(tmp.path() / "files", files, "SUB");
        tmp.mkdir("c");
        tmp.mkdir("state");
    }

    Disk disk(console::fat::WriteSeam* seam) const {
        console::DriveTable table((tmp.path() / "c").string());
        table.map_diskette('A', image.str());
        return Disk(std::move(table), console::volume_opener({seam, state()}));
    }
    std::string state() const { return (tmp.path() / "state").string(); }

    // The diskette as the next program to open it finds it: whole, its journal gone.
    std::string reopened() const {
        Disk next = disk(nullptr);
        EXPECT_EQ(error_of([&] { testing_support::listing_rows(next, "A:"); }), 0);
        std::string report;
        EXPECT_TRUE(image.clean(report)) << report;
        EXPECT_TRUE(fs::is_empty(state())) << "a journal is left";
        return image.bytes();
    }

    // Makes the change in a child that ends at call `n`: true when it ended there.
    bool ended_at(int n) const {
        const pid_t child = ::fork();
        if (child == 0) {
            CountingSeam ends(n, CountingSeam::Then::end_process);
            try {
                Disk d = disk(&ends);
                GetParam().change(d);
            } catch (...) {
            }
            ::_exit(1);
        }
        int status = 0;
        return ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }

    testing_support::TempDir tmp;
    FatImage image;
};

TEST_P(EveryCall, FailedOrEndedThereTheDisketteIsAsBeforeOrAfter) {
    const std::string before = image.bytes();
    CountingSeam learn;
    EXPECT_EQ(error_of([&] {
                  Disk d = disk(&learn);
                  GetParam().change(d);
              }),
              0);
    const std::string after = reopened();
    ASSERT_NE(after, before);
    const std::vector<std::string> calls = learn.calls();
    // Past the journal's removal the change is made.
    const auto removal = std::find(calls.rbegin(), calls.rend(), "remove_journal");
    ASSERT_NE(removal, calls.rend());
    const int made_from = static_cast<int>(calls.rend() - removal) + 1;

    for (int n = 1; n <= static_cast<int>(calls.size()); ++n) {
        SCOPED_TRACE("call " + std::to_string(n) + ", " + calls[static_cast<std::size_t>(n - 1)]);
        image.write(0, before);
        CountingSeam fails(n, CountingSeam::Then::fail);
        EXPECT_EQ(error_of([&] {
                      Disk d = disk(&fails);
                      GetParam().change(d);
                  }),
                  57);  // EIO's number
        EXPECT_EQ(image.bytes(), before) << "failed at call " << n;
        EXPECT_EQ(reopened(), before);

        image.write(0, before);
        ASSERT_TRUE(ended_at(n));
        EXPECT_EQ(reopened(), n >= made_from ? after : before) << "ended at call " << n;
    }
}

// A diskette that does not hold what was written (a device that lies) is rolled back and
// reported: the check after the write finds it.
TEST_P(EveryCall, AWriteThatDoesNotHoldIsRolledBack) {
    const std::string before = image.bytes();
    CountingSeam learn;
    {
        Disk d = disk(&learn);
        GetParam().change(d);
    }
    const auto& calls = learn.calls();
    const int first_write =
        static_cast<int>(std::find(calls.begin(), calls.end(), "write_diskette") - calls.begin()) +
        1;
    image.write(0, before);
    CountingSeam lies(first_write, CountingSeam::Then::write_other_bytes);
    EXPECT_EQ(error_of([&] {
                  Disk d = disk(&lies);
                  GetParam().change(d);
              }),
              72);
    EXPECT_EQ(image.bytes(), before);
    EXPECT_EQ(reopened(), before);
}

INSTANTIATE_TEST_SUITE_P(Changes, EveryCall, ::testing::ValuesIn(changes), [](const auto& p) {
    std::string name;
    for (const char c : std::string(p.param.name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

}  // namespace
