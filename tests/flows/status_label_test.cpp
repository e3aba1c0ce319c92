// The status label from "status.dat" on drive C:, as a table of files, plus the failures
// that must leave it empty and a huge file that must not be held in memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "program_flow.hpp"
#include "title.hpp"

namespace {

using namespace testing_support;

const std::string eight_lines = "1\n2\n3\n4\n5\n6\n7\n8\n";

const struct LabelCase {
    const char* name;
    std::optional<std::string> content;  // nullopt: no file
    std::string label;
} label_cases[] = {
    {"ninth line 5", eight_lines + "5\n", "Ed 5"},
    {"ninth line without a line end", eight_lines + "5", "Ed 5"},
    {"exactly eight items", eight_lines, ""},
    {"eight items on one line", "1,2,3,4,5,6,7,8\n", ""},
    {"empty ninth item", "1,2,3,4,5,6,7,8,,10\n", ""},
    {"blank ninth line", eight_lines + "\n10\n", ""},
    {"malformed items after the ninth", eight_lines + "5\n\"never closed,\x01\xFF\n,,,", "Ed 5"},
    {"no file", std::nullopt, ""},
    {"empty file", "", ""},
    {"quoted items keep their commas", "\"Smith, J.\",\"a,b,c\",3,4,5,6,7,8,\"Second, revised\"\n",
     "Ed Second, revised"},
    {"CR LF line ends", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n5\r\n", "Ed 5"},
    {"blanks around the ninth item", eight_lines + "   Beta 2  \n", "Ed Beta 2"},
    {"items mixed over lines", "1,2\n3,4,5\n6\n7,8,12\n", "Ed 12"},
};

TEST(StatusLabel, Table) {
    for (const LabelCase& c : label_cases) {
        SCOPED_TRACE(c.name);
        ProgramFlow flow;
        if (c.content) flow.drive_c.write("status.dat", *c.content);
        EXPECT_EQ(title::read_status_label(flow.con), c.label);
        // Nothing is ever shown, whatever happened.
        EXPECT_EQ(console::screen_text(flow.con.screen()), console::screen_text(console::Screen()));
    }
}

TEST(StatusLabel, UnreadableFileGivesEmptyLabel) {
    ProgramFlow flow;
    flow.drive_c.mkdir("status.dat");  // a directory where the file should be
    EXPECT_EQ(title::read_status_label(flow.con), "");
}

// A failure part way leaves no channel open behind it: channel 1 can be opened again.
TEST(StatusLabel, ChannelOneIsFreeAfterAShortFile) {
    ProgramFlow flow;
    flow.drive_c.write("status.dat", "1,2,3\n");
    EXPECT_EQ(title::read_status_label(flow.con), "");
    flow.con.open_input(1, "status.dat");
    EXPECT_EQ(flow.con.read_item(1), "1");
    flow.con.close_file(1);
}

long peak_rss_kib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// 100 MB in one item with no line end: nothing past the first MiB is read, so no label,
// and memory stays far below the file's size (figures printed).
TEST(StatusLabel, HundredMegabytesWithoutLineEnd) {
    ProgramFlow flow;
    const auto path = flow.drive_c.write("status.dat", "");
    {
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 100L * 1024 * 1024), 0);  // sparse: no disk used
        ::close(fd);
    }
    const long before = peak_rss_kib();
    EXPECT_EQ(title::read_status_label(flow.con), "");
    const long growth = peak_rss_kib() - before;
    std::printf("100 MB status file: peak memory grew by %ld KiB\n", growth);
    EXPECT_LT(growth, 16 * 1024);
    std::filesystem::remove(path);
}

}  // namespace
