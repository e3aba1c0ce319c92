// Format of a diskette image through the disk room, all or nothing at every call it makes
// through the write seam: made to fail there, the image is byte for byte as before;
// ended there (the process gone, in a forked child), the next program to open it finds it
// as before or formatted, fsck.fat -n clean, with no journal left; a blank image (empty,
// or not there yet) stays blank. A diskette that refuses every write is left as it was,
// write-protected, with no journal kept, for an erase as for a format.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include "counting_seam.hpp"
#include "disk/disk.hpp"
#include "disk/fat/fat_format.hpp"
#include "error_of.hpp"
#include "fat_image.hpp"
#include "listing_rows.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using console::fat::format_diskette;
using console::fat::FormatResult;
using console::fat::FormatVerdict;
using testing_support::CountingSeam;
using testing_support::error_of;
using testing_support::FatImage;

struct Diskette {
    const char* name;
    int kilobytes;  // a FAT image of this size holding files; 0 an empty file, -1 none
};

void PrintTo(const Diskette& d, std::ostream* out) {
    *out << d.name;
}

constexpr Diskette diskettes[] = {
    {"image_of_720_KB", 720},
    {"image_of_1_44_MB", 1440},
    {"empty_file", 0},
    {"no_image_yet", -1},
};

class FormatEveryCall : public ::testing::TestWithParam<Diskette> {
  protected:
    FormatEveryCall() {
        tmp.mkdir("c");
        tmp.mkdir("state");
        const int kilobytes = GetParam().kilobytes;
        if (kilobytes > 0) {
            const FatImage image(path(), kilobytes);
            image.put("REPORT.WKS", std::string(3000, 'r'));
            image.mkdir("SUB");
            image.put("SUB/INNER.TXT", "inner");
        } else if (kilobytes == 0) {
            std::ofstream(path()).flush();
        }
        before = contents();
    }

    fs::path path() const { return tmp.path() / "a.img"; }
    std::string state() const { return (tmp.path() / "state").string(); }
    // The image's bytes; "<none>" when there is no file.
    std::string contents() const {
        return fs::exists(path()) ? FatImage::existing(path()).bytes() : "<none>";
    }
    void put_back() const {
        fs::remove(path());
        if (before != "<none>") std::ofstream(path(), std::ios::binary) << before;
    }

    FormatResult format(console::fat::WriteSeam* seam) const {
        return format_diskette(path().string(), {seam, state()});
    }

    // The image as the next program to open it finds it: its journal settled and gone.
    std::string reopened() const {
        if (fs::exists(path())) {
            console::DriveTable table((tmp.path() / "c").string());
            table.map_diskette('A', path().string());
            console::Disk next(std::move(table), console::volume_opener({nullptr, state()}));
            error_of([&] { testing_support::listing_rows(next, "A:"); });
        }
        EXPECT_TRUE(fs::is_empty(state())) << "a journal is left";
        return contents();
    }

    // A fresh, empty diskette of the image's own size (1.44 MB for a blank one), fsck clean
    // and holding nothing of what it held.
    void expect_formatted(const std::string& bytes) const {
        const int kilobytes = GetParam().kilobytes > 0 ? GetParam().kilobytes : 1440;
        EXPECT_EQ(bytes.size(), kilobytes * 1024u);
        EXPECT_NE(bytes, before);
        EXPECT_EQ(bytes.find("rrrrrrrr"), std::string::npos);
        const FatImage image = FatImage::existing(path());
        std::string report;
        EXPECT_TRUE(image.clean(report)) << report;
        EXPECT_TRUE(image.names().empty());
    }

    // Formats in a child that ends at call `n`: true when it ended there.
    bool ended_at(int n) const {
        const pid_t child = ::fork();
        if (child == 0) {
            CountingSeam ends(n, CountingSeam::Then::end_process);
            format(&ends);
            ::_exit(1);
        }
        int status = 0;
        return ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }

    testing_support::TempDir tmp;
    std::string before;
};

TEST_P(FormatEveryCall, FailedOrEndedThereTheDisketteIsAsBeforeOrFormatted) {
    CountingSeam learn;
    ASSERT_EQ(format(&learn).verdict, FormatVerdict::formatted);
    expect_formatted(reopened());
    const std::vector<std::string> calls = learn.calls();
    // Past the journal's removal the format is made.
    const auto removal = std::find(calls.rbegin(), calls.rend(), "remove_journal");
    ASSERT_NE(removal, calls.rend());
    const int made_from = static_cast<int>(calls.rend() - removal) + 1;
    const std::string blank(1474560, '\0');

    for (int n = 1; n <= static_cast<int>(calls.size()); ++n) {
        SCOPED_TRACE("call " + std::to_string(n) + ", " + calls[static_cast<std::size_t>(n - 1)]);
        put_back();
        CountingSeam fails(n, CountingSeam::Then::fail);
        const FormatResult failed = format(&fails);
        EXPECT_EQ(failed.verdict, FormatVerdict::not_complete);
        EXPECT_TRUE(failed.unchanged);
        EXPECT_TRUE(contents() == before) << "failed at call " << n;
        EXPECT_TRUE(reopened() == before);

        put_back();
        ASSERT_TRUE(ended_at(n));
        const std::string left = reopened();
        if (n >= made_from)
            expect_formatted(left);
        else if (GetParam().kilobytes <= 0)
            EXPECT_TRUE(left == blank) << "a blank image stays blank, at its size";
        else
            EXPECT_TRUE(left == before) << "ended at call " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Diskettes, FormatEveryCall, ::testing::ValuesIn(diskettes),
                         [](const auto& p) { return std::string(p.param.name); });

// A diskette whose write-protect tab the drive shows only when it is written takes none of
// the writes, nor a roll back: the change says so and leaves no journal waiting for it.
TEST(RefusedWrites, LeaveTheDisketteAsItWasAndNoJournal) {
    testing_support::TempDir tmp;
    tmp.mkdir("c");
    tmp.mkdir("state");
    const FatImage image(tmp.path() / "a.img");
    image.put("REPORT.WKS", "report");
    const std::string before = image.bytes();
    const std::string state = (tmp.path() / "state").string();
    const struct {
        const char* change;
        std::function<int(console::fat::WriteSeam*)> make;  // the number it raises
    } cases[] = {
        {"format",
         [&](console::fat::WriteSeam* seam) {
             return format_diskette(image.str(), {seam, state}).verdict ==
                            FormatVerdict::write_protected
                        ? 70
                        : -1;
         }},
        {"erase",
         [&](console::fat::WriteSeam* seam) {
             console::DriveTable table((tmp.path() / "c").string());
             table.map_diskette('A', image.str());
             console::Disk disk(std::move(table), console::volume_opener({seam, state}));
             return error_of([&] { disk.delete_file("A:REPORT.WKS"); });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        CountingSeam refuses(1, CountingSeam::Then::refuse_writes, EROFS);
        EXPECT_EQ(c.make(&refuses), 70);
        EXPECT_NE(std::find(refuses.calls().begin(), refuses.calls().end(), "write_diskette"),
                  refuses.calls().end());
        EXPECT_EQ(image.bytes(), before);
        EXPECT_TRUE(fs::is_empty(state)) << "a journal is left";
    }
}

}  // namespace
