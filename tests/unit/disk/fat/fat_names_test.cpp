// The names a new entry gets on a FAT diskette: its 8.3 name by the FAT's basis-name rules,
// its case flags, its long name, and long name records the reader takes back as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk/fat/fat_entries.hpp"
#include "disk/fat/fat_names.hpp"
#include "error_of.hpp"

namespace {

using console::fat::Entry;
using console::fat::make_name;
using console::fat::NewName;
using testing_support::error_of;

Entry entry(const std::string& stored, const std::string& long_name = "") {
    Entry e;
    std::copy(stored.begin(), stored.end(), e.stored_name.begin());
    e.short_name = console::fat::short_name_from(e.stored_name);
    e.long_name = long_name;
    return e;
}

std::string stored(const NewName& n) {
    return std::string(n.stored.begin(), n.stored.end());
}

TEST(FatNames, BasisNameTailCaseFlagsAndLongName) {
    const Entry taken_tail = entry("REPORT~1WKS");
    const Entry long_named = entry("OTHER   TXT", "LONGNA~1.TXT");
    std::vector<Entry> nine;
    for (int i = 1; i <= 9; ++i)
        nine.push_back(entry("LONGNA~" + std::to_string(i) + "TXT"));
    struct Case {
        const char* typed;
        std::vector<const Entry*> others;
        const char* stored;
        int flags;
        const char* long_name;  // "" for none
    };
    std::vector<const Entry*> all_nine;
    for (const auto& e : nine)
        all_nine.push_back(&e);
    const Case cases[] = {
        {"NEW.WKS", {}, "NEW     WKS", 0x00, ""},
        {"new.wks", {}, "NEW     WKS", 0x18, ""},
        {"NEW.wks", {}, "NEW     WKS", 0x10, ""},
        {"new.WKS", {}, "NEW     WKS", 0x08, ""},
        {"NEW.WKS. .", {}, "NEW     WKS", 0x00, ""},  // trailing dots and blanks dropped
        // Fits 8.3, but a part mixes cases: a long name over the basis itself.
        {"Report.wks", {}, "REPORT  WKS", 0x00, "Report.wks"},
        {"Report for 1987.wks", {}, "REPORT~1WKS", 0x00, "Report for 1987.wks"},
        {"Report for 1987.wks", {&taken_tail}, "REPORT~2WKS", 0x00, "Report for 1987.wks"},
        {"Long name file.txt", all_nine, "LONGN~10TXT", 0x00, "Long name file.txt"},
        // An 8.3 name another entry answers to by its long name is taken too.
        {"Long name file.txt", {&long_named}, "LONGNA~2TXT", 0x00, "Long name file.txt"},
        {"LONGFILENAME.TXT", {}, "LONGFI~1TXT", 0x00, "LONGFILENAME.TXT"},
        {"a.b.c", {}, "A~1     C  ", 0x00, "a.b.c"},
        {".profile", {}, "PROFIL~1   ", 0x00, ".profile"},
        {"name with blanks", {}, "NAMEWI~1   ", 0x00, "name with blanks"},
        {"a+b,c;d=e[f].txt", {}, "A_B_C_~1TXT", 0x00, "a+b,c;d=e[f].txt"},
        {"snow\u2603.txt", {}, "SNOW_~1 TXT", 0x00, "snow\u2603.txt"},
        {"\u2302.txt", {}, "_~1     TXT", 0x00, "\u2302.txt"},  // ⌂ is 127 in code page 437
        // Only a-z are folded: ü stays the small letter code page 437 has for it.
        {"\u00FCber.txt",
         {},
         "\x81"
         "BER    TXT",
         0x18,
         ""},
        {"\u03C3.txt", {}, "\x05       TXT", 0x10, ""},  // σ is 0xE5, stored as 0x05
        {"con", {}, "CON~1      ", 0x00, "con"},
        {"COM1.TXT", {}, "COM1~1  TXT", 0x00, "COM1.TXT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const NewName n = make_name(c.typed, c.others, nullptr, "x");
        EXPECT_EQ(stored(n), std::string(c.stored).substr(0, 11));
        EXPECT_EQ(n.case_flags, c.flags);
        EXPECT_EQ(console::fat::long_name_utf8(n), c.long_name);
    }
}

// A change of case of an entry's own name keeps its 8.3 name: flags where they show the
// name as typed, else a long name in the new case.
TEST(FatNames, AChangeOfCaseKeepsThe83Name) {
    const std::array<std::uint8_t, 11> kept = entry("LONGNA~1TXT").stored_name;
    const NewName upper = make_name("LONG NAME FILE.TXT", {}, &kept, "x");
    EXPECT_EQ(stored(upper), "LONGNA~1TXT");
    EXPECT_EQ(console::fat::long_name_utf8(upper), "LONG NAME FILE.TXT");
    const NewName own = make_name("longna~1.txt", {}, &kept, "x");
    EXPECT_EQ(stored(own), "LONGNA~1TXT");
    EXPECT_EQ(own.case_flags, 0x18);
    EXPECT_EQ(console::fat::long_name_utf8(own), "");
}

TEST(FatNames, NamesNoEntryMayHoldAre64) {
    for (const std::string& bad :
         {std::string(""), std::string(". ."), std::string("a*b"), std::string("a?b"),
          std::string("a\x01"
                      "b"),
          std::string("a\x7f"
                      "b"),
          std::string("\xff"), std::string(256, 'n')}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(error_of([&] { make_name(bad, {}, nullptr, "x"); }), 64);
    }
    EXPECT_EQ(error_of([&] { make_name(std::string(255, 'n'), {}, nullptr, "x"); }), 0);
}

// The records made for a long name are read back as that name, for the 8.3 record after
// them, at every length that fills its last part or not.
TEST(FatNames, LongNameRecordsReadBackAsTheName) {
    for (const std::string& typed : {std::string("Report.wks"), std::string("Exactly 13 ch"),
                                     std::string("Twenty-six characters long"),
                                     std::string("A clef \U0001D11E.txt"), std::string(255, 'n')}) {
        SCOPED_TRACE(typed);
        const NewName n = make_name(typed, {}, nullptr, "x");
        ASSERT_FALSE(n.long_name.empty());
        console::fat::RecordDecoder decoder;
        std::uint64_t at = 32;
        for (const auto& r : console::fat::long_name_records(n))
            decoder.add(r, at += 32);
        std::array<std::uint8_t, 32> short_record{};
        std::copy(n.stored.begin(), n.stored.end(), short_record.begin());
        short_record[11] = 0x20;
        decoder.add(short_record, at += 32);
        EXPECT_EQ(decoder.broken_long_names(), 0u);
        const auto entries = decoder.take_entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].long_name, typed);
        EXPECT_EQ(entries[0].slots.size(), console::fat::long_name_records(n).size() + 1);
        EXPECT_FALSE(entries[0].control_in_name || entries[0].forbidden_in_name);
    }
}

}  // namespace
