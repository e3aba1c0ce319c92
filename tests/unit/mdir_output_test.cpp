// Reading mdir's listing of one directory: the rows as the tool prints them in our
// environment, and output that is not such a listing, which must never be guessed at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk/fat/mdir_output.hpp"

namespace {

using console::parse_mdir;

// The two volume lines come once per output. A second section opens with only its own "Directory
// for" line and the blank after it, as the two-section test below builds it.
const std::string header =
    " Volume in drive : has no label\n Volume Serial Number is 1234-ABCD\nDirectory for ::/\n\n";
// The count says 3 files whatever rows stand before it: five in the first case, two in the next.
// Those listings are still expected to parse, so the count is not held against the rows.
const std::string footer =
    "        3 files                  12 bytes\n"
    "                          1 454 592 bytes free\n\n";

// Each entry as "short|long|d" (d for a directory).
std::vector<std::string> entries_of(const std::string& output) {
    const auto listing = parse_mdir(output);
    // A refused output must differ from an accepted listing without entries, which gives an empty
    // vector.
    if (!listing) return {"<none>"};
    std::vector<std::string> entries;
    for (const auto& e : listing->entries)
        entries.push_back(e.short_name + "|" + e.long_name + (e.directory ? "|d" : ""));
    return entries;
}

TEST(MdirOutput, EntryRows) {
    struct Case {
        const char* name;
        std::string rows;
        std::vector<std::string> entries;
    };
    // The name takes eight columns, then a blank and three for the extension. A long name starts
    // after two blanks past the time, so three blanks before `lead` leave one as part of the name.
    // One bad row refuses the whole output.
    const Case cases[] = {
        {"short names, a directory, dot entries left out",
         ".            <DIR>     2024-01-02  10:11 \n"
         "..           <DIR>     2024-01-02  10:11 \n"
         "REPORT   WKS         6 2024-01-02  10:11 \n"
         "SUB          <DIR>     2024-01-02  10:11 \n"
         "NOEXT               12 2024-01-02  10:11 \n",
         {"REPORT.WKS|", "SUB||d", "NOEXT|"}},
        {"long names keep their blanks",
         "LONGNA~1 TXT         3 2024-01-02  10:11  Long  name .txt \n"
         "LEAD~1               3 2024-01-02  10:11   lead\n",
         {"LONGNA~1.TXT|Long  name .txt ", "LEAD~1| lead"}},
        {"columns count characters, not bytes",
         "caf\xc3\xa9     txt         3 2024-01-02  10:11 \n"
         "\xc3\x89        TXT         3 2024-01-02  10:11  \xe6\x97\xa5.txt\n",
         {"caf\xc3\xa9.txt|", "\xc3\x89.TXT|\xe6\x97\xa5.txt"}},
        {"a row out of form", "REPORT   WKS      six 2024-01-02  10:11 \n", {"<none>"}},
        {"a cut row", "REPORT   W\n", {"<none>"}},
        {"a long name without its two blanks",
         "LONGNA~1 TXT         3 2024-01-02  10:11 x\n",
         {"<none>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(entries_of(header + c.rows + footer), c.entries);
    }
}

TEST(MdirOutput, SummaryAndSections) {
    // With no rows there is no count line either, and the listing is still valid. The blanks
    // between digit groups are dropped: 1 457 664 reads as 1457664.
    const auto empty =
        parse_mdir(header + "No files\n                          1 457 664 bytes free\n");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->entries.empty());
    EXPECT_EQ(empty->bytes_free, 1457664u);
    EXPECT_EQ(empty->sections, 1);

    const std::string row = "A        TXT         3 2024-01-02  10:11 \n";
    const auto two = parse_mdir(header + row + footer + "Directory for ::/SUB\n\n" + row + footer);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->sections, 2);

    // In turn: no output, an error message, a listing cut before its free-space line, and that
    // line without a number.
    for (const std::string& odd : {std::string(), std::string("init :: non DOS media\n"),
                                   header + row, header + row + "   no figure bytes free\n"}) {
        SCOPED_TRACE(odd);
        EXPECT_FALSE(parse_mdir(odd));
    }
}

}  // namespace
