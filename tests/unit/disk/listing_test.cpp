// The directory listing as it appears on an 80-column screen, which entries a mask
// selects, and the listing's failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "disk/disk.hpp"
#include "disk/disk_error.hpp"
#include "disk/listing.hpp"
#include "disk/wildcard.hpp"
#include "error_of.hpp"
#include "temp_dir.hpp"
#include "text/cp437.hpp"
#include "text/screen.hpp"

namespace {

namespace fs = std::filesystem;
using namespace console;  // the _cp literal
using Names = std::vector<std::string>;

// The listing's rows printed on a screen, as the console services print them.
void list_onto(Disk& disk, std::string_view pattern, Screen& screen) {
    // Each row is printed and then ended, so after the last one, the summary, the cursor stands on
    // the row below it. The tests count rows back from there.
    disk.list_files(pattern, {screen.width(), [&](std::string_view row) {
                                  screen.print(row);
                                  screen.end_line();
                              }});
}

// Takes off the blanks that fill a screen row to its width, so that an expected row can be written
// without them.
std::string trimmed(std::string row) {
    while (!row.empty() && row.back() == ' ')
        row.pop_back();
    return row;
}

// Each test gets a fresh temporary tree whose directories c and b stand for drives C: and B:. A
// test first makes its files, then lists them through `disk`.
class Listing : public ::testing::Test {
  protected:
    // The directories b and c need not exist yet: the disk is built before a test writes its first
    // file, and most tests here never put anything on B:.
    Disk make_disk() const {
        DriveTable drives((tmp.path() / "c").string());
        drives.map('B', (tmp.path() / "b").string());
        return Disk(std::move(drives));
    }
    // Paths are relative to the temporary tree, not to a drive. Directories on the way come into
    // being with the file, so "c/gamma/inside" is also how a test gets the directory gamma.
    void make(const Names& files) const {
        for (const auto& f : files)
            tmp.write(f, "");
    }
    // The names the listing of `pattern` shows, in order, from a screen that starts empty.
    Names listed(std::string_view pattern) {
        Screen screen;
        screen.set_width(80);
        list_onto(disk, pattern, screen);
        Names names;
        // The cursor is one row below the summary, so the names end at cursor_row() - 2. With six
        // names on row 1 and the summary on row 2 the cursor is on 3, and only row 1 is read. This
        // holds only while the listing has not scrolled, and a name with a blank in it would come
        // out as two.
        for (int row = 1; row < screen.cursor_row() - 1; ++row) {
            std::istringstream words(screen.row_text(row));
            for (std::string w; words >> w;)
                names.push_back(w);
        }
        return names;
    }
    int error_of(std::string_view pattern) {
        Screen screen;
        return testing_support::error_of([&] { list_onto(disk, pattern, screen); });
    }

    testing_support::TempDir tmp;
    // Must stay below `tmp`: members are initialized in the order they are declared, and
    // make_disk() reads the path of `tmp`.
    Disk disk = make_disk();
};

TEST_F(Listing, ASmallTreeOnEightyColumns) {
    // The widest name, alpha.txt, has 9 letters, so seven columns take 7 * 9 + 6 * 2 = 75 and an
    // eighth would need 86. The name starting with a dot is neither shown nor counted. A character
    // that code page 437 lacks shows as one question mark, hence two for 日本, and so does the stray
    // byte \xff.
    make({"c/alpha.txt", "c/Beta.TXT", "c/beta.txt", "c/README", "c/zeta.wks", "c/.hidden",
          "c/gamma/inside", "c/über.txt", "c/日本.txt", "c/\xff.bin"});
    fs::create_directory_symlink("gamma", tmp.path() / "c/link");  // a link, not a directory
    Screen screen;
    screen.set_width(80);
    // Starting on row 2 shows that the listing begins at the cursor and leaves row 1 alone.
    screen.locate(2, 1);
    list_onto(disk, "", screen);
    EXPECT_EQ(trimmed(screen.row_text(1)), "");
    EXPECT_EQ(trimmed(screen.row_text(2)),
              "?.bin      ??.txt     alpha.txt  Beta.TXT   beta.txt   gamma\\     link");
    EXPECT_EQ(trimmed(screen.row_text(3)), "README     zeta.wks   " + std::string("über.txt"_cp));
    const std::string summary = screen.row_text(4);
    EXPECT_EQ(summary.substr(0, 12), "10 File(s)  ") << summary;
    // The number of bytes free depends on the host, so only the words after it are checked.
    EXPECT_NE(summary.find(" bytes free"), std::string::npos) << summary;
    EXPECT_EQ(screen.cursor_row(), 5);
    EXPECT_EQ(screen.cursor_column(), 1);
}

TEST_F(Listing, MasksSelectEntries) {
    make({"c/REPORT.WKS", "c/report.bak", "c/README", "c/notes.txt", "c/a.b.c", "c/sub/inner.txt",
          "c/.profile", "b/on.b"});
    // The first five patterns all list the root of C:, the last of them because `..` stops there.
    // "*." takes the names without a dot, and "readme.*" also takes one that has no extension.
    // "sub" shows the directory itself, "sub\\" what is in it. The order counts too: report.bak
    // comes before REPORT.WKS because case is ignored in sorting.
    const struct {
        const char* pattern;
        Names names;
    } cases[] = {
        {"", {"a.b.c", "notes.txt", "README", "report.bak", "REPORT.WKS", "sub\\"}},
        {"*.*", {"a.b.c", "notes.txt", "README", "report.bak", "REPORT.WKS", "sub\\"}},
        {"*", {"a.b.c", "notes.txt", "README", "report.bak", "REPORT.WKS", "sub\\"}},
        {"C:", {"a.b.c", "notes.txt", "README", "report.bak", "REPORT.WKS", "sub\\"}},
        {"..\\", {"a.b.c", "notes.txt", "README", "report.bak", "REPORT.WKS", "sub\\"}},
        {"*.wks", {"REPORT.WKS"}},
        {"readme.*", {"README"}},
        {"*.", {"README", "sub\\"}},
        {"r*", {"README", "report.bak", "REPORT.WKS"}},
        {"?EPORT.*", {"report.bak", "REPORT.WKS"}},
        {"*.c", {"a.b.c"}},
        {"a.*", {"a.b.c"}},
        {"sub", {"sub\\"}},
        {"sub\\", {"inner.txt"}},
        {"SUB/*.TXT", {"inner.txt"}},
        {"B:", {"on.b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(listed(c.pattern), c.names);
    }
}

// A pattern is typed in code page 437: its directory parts and its mask reach the host's
// UTF-8 names.
TEST_F(Listing, APatternTypedInCodePage437) {
    make({"c/über/größe.txt", "c/über/gross.txt", "c/uber.txt"});
    const std::string uber("über"_cp);
    // In code page 437 \x81 is ü and \x94 is ö, so neither uber.txt nor gross.txt answers to the
    // first two patterns. The last pattern is split after \x81 because a hex escape swallows the
    // hex digits that follow it, and B and E are such digits.
    const struct {
        std::string pattern;
        Names names;
    } cases[] = {
        {"\x81*", {uber + "\\"}},
        {uber + "\\gr\x94*", {std::string("größe.txt"_cp)}},
        {"\x81"
         "BER\\*.txt",
         {"gross.txt", std::string("größe.txt"_cp)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(listed(c.pattern), c.names);
    }
}

TEST_F(Listing, Failures) {
    make({"c/a.txt", "c/sub/b.txt"});
    // make() only writes files, so an empty directory is made here, after make() has brought its
    // parent c into being.
    fs::create_directory(tmp.path() / "c/empty");
    // An empty directory gives the same number as a mask that selects nothing. A wildcard counts
    // only in the last part: "s*\\b.txt" fails although sub holds b.txt. A file used as a
    // directory fails like a missing one.
    const struct {
        const char* pattern;
        int number;
    } cases[] = {
        {"*.zip", 53},   {"empty\\", 53}, {"s*\\b.txt", 76}, {"nodir\\", 76},
        {"a.txt\\", 76}, {"Q:", 68},      {"sub\\..", 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(error_of(c.pattern), c.number);
    }
}

TEST_F(Listing, ALongListingScrolls) {
    for (int i = 0; i < 300; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "c/f%03d", i);
        make({name});
    }
    Screen screen;
    screen.set_width(80);
    screen.locate(2, 1);
    list_onto(disk, "", screen);
    // 13 names of four letters fit a row: 24 rows and the summary, from row 2.
    EXPECT_EQ(screen.row_text(1).substr(0, 6), "f013  ");
    // The 25 lines run from row 2 to row 26 and leave the cursor on 27, two past the screen's last
    // row. Everything has therefore moved up by two: the last names, printed on row 25, are on 23.
    EXPECT_EQ(trimmed(screen.row_text(23)), "f299");
    EXPECT_EQ(screen.row_text(24).substr(0, 13), "300 File(s)  ");
    EXPECT_EQ(trimmed(screen.row_text(25)), "");
    EXPECT_EQ(screen.cursor_row(), 25);
}

// As many columns as fit a row that stops short of the last column, two blanks between
// them, at every name width up to an 8.3 name's; a directory's mark counts in its width.
TEST(ListingColumns, AsManyAsFitAtEveryNameWidth) {
    // A count n fits when n * name_width + (n - 1) * 2 is less than the screen's width. For one
    // letter on 80 columns, 27 names take 79. On 40 columns 14 names would take exactly 40, which
    // is one too many, so 13 is right.
    const struct {
        int name_width;
        int on_80, on_40;
    } cases[] = {
        {1, 27, 13}, {2, 20, 10}, {3, 16, 8}, {4, 13, 6}, {5, 11, 5}, {6, 10, 5},
        {7, 9, 4},   {8, 8, 4},   {9, 7, 3},  {10, 6, 3}, {11, 6, 3}, {12, 5, 2},
    };
    for (const auto& c : cases) {
        for (const bool directory : {false, true}) {
            // The mark alone would take up the single column and leave an empty name.
            if (directory && c.name_width == 1) continue;
            for (const int width : {80, 40}) {
                SCOPED_TRACE(std::to_string(c.name_width) + " wide" +
                             (directory ? " with a directory" : "") + " on " +
                             std::to_string(width) + " columns");
                // More names than a row holds, all as wide; or one shorter, the widest
                // then a directory's name and its mark.
                const std::string letters = "0123456789abcdefghijklmnopqrstuvwxyz";
                // With a directory the names are one letter short, and only the mark on z reaches
                // name_width. A column count that overlooked the mark would be that of a narrower
                // name.
                const auto names = static_cast<std::size_t>(c.name_width - (directory ? 1 : 0));
                const EntrySource source = [&](const std::function<ListedEntry>& each) {
                    for (const char letter : letters)
                        each(std::string(names, letter), directory && letter == 'z');
                };
                std::vector<std::string> rows;
                const ListingRows sink{width,
                                       [&](std::string_view row) { rows.emplace_back(row); }};
                // Called without a disk: the entries and the bytes free come from the two
                // callbacks. The 36 entries outnumber the 27 that fit at most, so the first row is
                // a full one.
                write_entries(
                    source, "", sink, [] { return 0ULL; }, "test");
                ASSERT_GE(rows.size(), 2u);
                std::istringstream first(rows.front());
                int columns = 0;
                for (std::string name; first >> name;)
                    ++columns;
                EXPECT_EQ(columns, width == 80 ? c.on_80 : c.on_40);
                // The summary is among these rows and has to stay short of the last column as
                // well.
                for (const std::string& row : rows)
                    EXPECT_LT(static_cast<int>(row.size()), width) << row;
            }
        }
    }
}

TEST_F(Listing, ANameWiderThanTheScreenIsCut) {
    make({"c/" + std::string(100, 'x'), "c/y"});
    Screen screen;
    screen.set_width(40);
    list_onto(disk, "", screen);
    // 38 letters and the cut mark make 39, which leaves the last of the 40 columns free. A column
    // that wide has no room beside it, so y goes on a row of its own.
    EXPECT_EQ(trimmed(screen.row_text(1)), std::string(38, 'x') + ">");
    EXPECT_EQ(trimmed(screen.row_text(2)), "y");
    EXPECT_EQ(screen.row_text(3).substr(0, 11), "2 File(s)  ");
}

TEST(Wildcard, Patterns) {
    // "*ab" against "aab" needs the star tried again: if it takes nothing, the b meets the second
    // a. An extension of "*" may be missing from the name, but "?" asks for a character, so
    // "NAME.?" does not match NAME.
    const struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*", "", true},          {"?", "", false},         {"?", "a", true},
        {"a*b*c", "aXbYc", true}, {"*ab", "aab", true},     {"*ab", "aba", false},
        {"*.*", "NAME", true},    {"NAME.*", "name", true}, {"NAME.?", "NAME", false},
        {"*.", "A.B", false},     {"*.*", "A.B.C", true},   {"a?c", "a.c", true},
        {"É*", "é", false},  // only A-Z fold
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
        EXPECT_EQ(matches_pattern(c.pattern, c.name), c.match);
    }
}

TEST_F(Listing, NamesThatTypedBackWouldMisleadShowAQuestionMark) {
    // Typed back, "b:x" would name x on drive B: and "a\\b" a file in a directory.
    make({"c/b:x", "c/a\\b", "b/x"});
    EXPECT_EQ(listed("C:"), (Names{"a?b", "b?x"}));
    // And what is shown, typed back, is refused rather than taken for another file.
    EXPECT_THROW(disk.delete_file("b?x"), DiskError);
    // This is the file "b:x" would have named, so it shows that the refused name did not reach
    // drive B:.
    EXPECT_TRUE(tmp.exists("b/x"));
}

}  // namespace

// ---- Only what can still be seen ----

namespace last_screen {

using Entries = std::vector<std::pair<std::string, bool>>;

// `count` names from a fixed seed: short and long, upper and lower case, some equal
// but for case, a few directories.
Entries made(int count, unsigned seed) {
    // The engine's sequence is fixed by the standard, but the distribution's is not, so another
    // standard library may give other names. The test only compares two listings of the same
    // entries and does not depend on which they are.
    std::mt19937 rng(seed);
    auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(rng);
    };
    Entries entries;
    for (int i = 0; i < count; ++i) {
        std::string name;
        // The length is drawn once, before the loop: up to 8 letters, or up to 30 for about one
        // name in ten. Those few long names decide how wide the columns are.
        for (int n = pick(1, pick(0, 9) == 0 ? 30 : 8); n > 0; --n)
            name += static_cast<char>(pick(0, 1) ? pick('a', 'e') : pick('A', 'E'));
        // The digit runs from 0 to 6, so a mask such as "*5.*" selects about one entry in seven.
        name += std::to_string(i % 7);
        if (pick(0, 3) == 0) name += ".txt";
        entries.emplace_back(name, pick(0, 9) == 0);
    }
    return entries;
}

// The screen after the listing of `entries`, from row `start`, keeping only what
// `visible_rows` rows can show.
Screen listed(const Entries& entries, std::string_view mask, int width, int start,
              int visible_rows) {
    Screen screen;
    screen.set_width(width);
    // Something to find on row 1: a listing from row 1 prints over it, one from further down
    // leaves it standing until the screen scrolls.
    screen.print("above");
    screen.locate(start, 1);
    const EntrySource source = [&](const std::function<ListedEntry>& each) {
        for (const auto& [name, directory] : entries)
            each(name, directory);
    };
    ListingRows rows{width,
                     [&](std::string_view row) {
                         screen.print(row);
                         screen.end_line();
                     },
                     visible_rows};
    write_entries(
        source, mask, rows, [] { return 1234ULL; }, "test");
    return screen;
}

}  // namespace last_screen

TEST(ListingLastScreen, IsThatOfTheWholeListing) {
    const struct {
        int count;
        const char* mask;
    } places[] = {{1, ""},    {30, ""},      {300, ""},      {300, "*.TXT"},
                  {2000, ""}, {2000, "?a*"}, {2000, "B*.*"}, {5000, "*5.*"}};
    for (const auto& place : places) {
        // The count is also the seed, so places with equal counts list the same entries under
        // different masks.
        const auto entries = last_screen::made(place.count, static_cast<unsigned>(place.count));
        for (int width : {40, 80}) {
            // From row 20 only a few rows are left before the screen scrolls, from row 1 the whole
            // screen.
            for (int start : {1, 2, 20}) {
                SCOPED_TRACE(std::to_string(place.count) + " entries, mask '" + place.mask + "', " +
                             std::to_string(width) + " columns, from row " + std::to_string(start));
                // 1 << 20 is over a million rows, far more than 5000 entries can fill, so nothing
                // is left out of this one.
                const Screen whole =
                    last_screen::listed(entries, place.mask, width, start, 1 << 20);
                const Screen last = last_screen::listed(entries, place.mask, width, start, 25);
                // An ASSERT ends the test at the first row that differs, instead of reporting the
                // rest of a shifted screen row by row.
                for (int r = 1; r <= Screen::rows; ++r)
                    ASSERT_EQ(last.row_text(r), whole.row_text(r)) << "row " << r;
                EXPECT_EQ(last.cursor_row(), whole.cursor_row());
                // Equal text is not enough: the shortened listing must leave the cursor and
                // scrolled() as though each row had gone through the screen.
                EXPECT_EQ(last.scrolled(), whole.scrolled());
            }
        }
    }
}
