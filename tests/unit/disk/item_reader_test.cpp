// The item rules of sequential input as a table: file contents against the items read,
// up to the end of the file; and the channels that hold the readers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "disk/disk.hpp"
#include "disk/disk_error.hpp"
#include "disk/item_reader.hpp"
#include "error_of.hpp"
#include "temp_dir.hpp"

namespace {

using console::DiskError;
using Items = std::vector<std::string>;

// Every item of `content`; reading must then fail with 62, and keep failing.
Items items_of(const std::string& content) {
    testing_support::TempDir tmp;
    const auto file = tmp.write("f", content);
    console::ItemReader reader(console::UniqueFd(::open(file.c_str(), O_RDONLY | O_CLOEXEC)), "f");
    Items items;
    for (;;) {
        try {
            items.push_back(reader.next());
        } catch (const DiskError& e) {
            EXPECT_EQ(e.number(), 62);
            break;
        }
    }
    try {
        reader.next();
        ADD_FAILURE() << "read again past the end";
    } catch (const DiskError& e) {
        EXPECT_EQ(e.number(), 62);
    }
    return items;
}

TEST(ItemReader, ItemRules) {
    const std::string kept(255, 'A');
    const std::string x255(255, 'x');
    const struct {
        const char* what;
        std::string content;
        Items items;
    } cases[] = {
        {"commas", "a,b,c", {"a", "b", "c"}},
        {"a final line end adds no item", "a,b\n", {"a", "b"}},
        {"a final comma leaves one empty item", "a,b,", {"a", "b", ""}},
        {"an empty item between two commas", "a,,b", {"a", "", "b"}},
        {"blanks around items", "  a b  ,   c  \n", {"a b", "c"}},
        {"a quoted item keeps commas and blanks", "\" x, y \",z", {" x, y ", "z"}},
        {"text after the closing quote is dropped", "\"x\" tail,z\n", {"x", "z"}},
        {"a quote runs to the line end at most", "\"open, still\nnext", {"open, still", "next"}},
        {"an unterminated quote at the end is an item", "a,\"unterminated", {"a", "unterminated"}},
        {"a quote in the middle is kept", "5\" disk,b", {"5\" disk", "b"}},
        {"CR LF is one line end", "a\r\nb\r\n", {"a", "b"}},
        {"a lone CR ends a line", "a\rb\rc", {"a", "b", "c"}},
        {"a blank line is an empty item", "a\n\nb\n", {"a", "", "b"}},
        {"a blank line after CR LF", "a\r\n\r\nb", {"a", "", "b"}},
        {"a line of blanks is an empty item", "a\n   \nb", {"a", "", "b"}},
        {"an empty file has no item", "", {}},
        {"one line end is one empty item", "\n", {""}},
        {"byte 26 ends the file", "a,b\x1a,c\n", {"a", "b"}},
        {"byte 26 after a comma", "a,\x1a", {"a", ""}},
        {"byte 26 after a line end",
         "a\n\x1a"
         "b",
         {"a"}},
        {"byte 26 inside quotes",
         "\"ab\x1a"
         "cd\"",
         {"ab"}},
        // Past the first 64 KiB block too: nothing after byte 26 is read from any later one.
        {"byte 26 in the first block of a longer file",
         "a,b\x1a" + std::string(70000, 'x') + ",c\nd\n",
         {"a", "b"}},
        {"a half-megabyte item keeps its first 255 bytes",
         std::string(1 << 19, 'A') + ",next\n",
         {kept, "next"}},
        // Nothing past the first MiB is read: an item still open there is no item.
        {"an item that ends in the first MiB",
         std::string((1 << 20) - 3, 'A') + ",b,c",
         {kept, "b"}},
        {"an item open at the end of the first MiB",
         std::string((1 << 20) - 2, 'A') + ",b,c",
         {kept}},
        {"a line end split by the end of the first MiB",
         std::string((1 << 20) - 1, 'A') + "\r\nb",
         {kept}},
        {"a long quoted item too", "\"" + std::string(1000, 'A') + "\",b", {kept, "b"}},
        // A CR LF split across two reads of the buffer is still one line end.
        {"CR LF across reads", std::string(65535, 'x') + "\r\nb", {x255, "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(items_of(c.content), c.items);
    }
}

class Channels : public ::testing::Test {
  protected:
    Channels() { tmp.write("status.dat", "1,2\n"); }
    static int error_of(const std::function<void()>& act) { return testing_support::error_of(act); }
    testing_support::TempDir tmp;
    console::Disk disk{console::DriveTable(tmp.str())};
};

TEST_F(Channels, OpenReadClose) {
    disk.open_input(1, "status.dat");
    disk.open_input(15, "STATUS.DAT");
    EXPECT_EQ(error_of([&] { disk.open_input(1, "status.dat"); }), 55);
    EXPECT_EQ(disk.read_item(1), "1");
    EXPECT_EQ(disk.read_item(15), "1");  // channels read apart
    EXPECT_EQ(disk.read_item(1), "2");
    EXPECT_EQ(error_of([&] { disk.read_item(1); }), 62);
    disk.close_file(1);
    disk.close_file(1);  // a closed channel is left as it is
    EXPECT_EQ(error_of([&] { disk.read_item(1); }), 52);
    disk.open_input(1, "status.dat");  // free again
    disk.close_all();
    EXPECT_EQ(error_of([&] { disk.read_item(15); }), 52);
}

TEST_F(Channels, NumbersOutOfRangeAreBad) {
    for (int channel : {0, 16, -1}) {
        SCOPED_TRACE(channel);
        EXPECT_EQ(error_of([&] { disk.open_input(channel, "status.dat"); }), 52);
        EXPECT_EQ(error_of([&] { disk.read_item(channel); }), 52);
        EXPECT_EQ(error_of([&] { disk.close_file(channel); }), 52);
    }
}

TEST_F(Channels, AFailedOpenLeavesTheChannelFree) {
    EXPECT_EQ(error_of([&] { disk.open_input(3, "missing.dat"); }), 53);
    EXPECT_EQ(error_of([&] { disk.read_item(3); }), 52);
    disk.open_input(3, "status.dat");
    EXPECT_EQ(disk.read_item(3), "1");
}

TEST_F(Channels, OnlyARegularFileIsRead) {
    ASSERT_EQ(::mkfifo((tmp.str() + "/pipe").c_str(), 0600), 0);
    EXPECT_EQ(error_of([&] { disk.open_input(2, "pipe"); }), 75);  // and does not hang
}

}  // namespace
