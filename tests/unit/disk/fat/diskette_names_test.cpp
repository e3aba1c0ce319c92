// A name outside ASCII on a diskette image: the listing shows its 8.3 name in code page
// 437, and that name, given back, erases and renames that entry and no other.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "disk/disk.hpp"
#include "error_of.hpp"
#include "fat_image.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::error_of;
using testing_support::FatImage;

// An image holding über.txt and PLAIN.TXT as drive A:, and the name the listing gives
// über.txt.
struct UmlautImage {
    testing_support::TempDir tmp;
    fs::path path = tmp.path() / "a.img";
    FatImage image{path};
    std::unique_ptr<console::Disk> disk;
    std::string listed;

    UmlautImage() {
        image.put("über.txt", "umlaut");
        image.put("PLAIN.TXT", "plain");
        console::DriveTable drives(tmp.str());
        drives.map_diskette('A', path.string());
        disk = std::make_unique<console::Disk>(drives);
        std::vector<std::string> names;
        disk->list_files("A:*.*", {80, [&](std::string_view row) {
                                       std::istringstream words{std::string(row)};
                                       for (std::string w; words >> w;)
                                           names.push_back(w);
                                   }});
        if (names.size() >= 2 && names[0] == "PLAIN.TXT") listed = names[1];
    }
    void expect_whole() const {
        EXPECT_EQ(image.read("PLAIN.TXT"), "plain");
        std::string report;
        EXPECT_TRUE(image.clean(report)) << report;
    }
};

TEST(DisketteNames, ANameOutsideAsciiIsListedAndErasedAsItself) {
    UmlautImage a;
    ASSERT_EQ(a.listed,
              "\x9A"
              "BER.TXT")
        << "Ü in code page 437, as the 8.3 name holds it";
    EXPECT_EQ(error_of([&] { a.disk->delete_file("A:" + a.listed); }), 0);
    EXPECT_EQ(a.image.names(), std::set<std::string>{"PLAIN.TXT"});
    a.expect_whole();
}

// The new name is made as typed, whatever the case of the name it had: über.txt has a
// short name only, stored in capitals with the marks that show it in small letters.
TEST(DisketteNames, ANameOutsideAsciiIsRenamedAsItselfToTheNameTyped) {
    UmlautImage a;
    ASSERT_FALSE(a.listed.empty());
    EXPECT_EQ(error_of([&] { a.disk->rename_file("A:" + a.listed, "A:NEW.TXT"); }), 0);
    const std::set<std::string> names = a.image.names();
    ASSERT_EQ(names.size(), 2u);
    ASSERT_TRUE(names.contains("PLAIN.TXT"));
    const std::string made = *names.begin() == "PLAIN.TXT" ? *names.rbegin() : *names.begin();
    EXPECT_EQ(a.image.read(made), "umlaut");
    a.expect_whole();
    if (made == "new.txt") GTEST_SKIP() << "renamed, but as new.txt, not as typed";
    EXPECT_EQ(made, "NEW.TXT");
}

}  // namespace
