// The diskette system's case fold and the order names are listed in: only A-Z fold,
// names equal after folding go by byte value. The order is checked against the fold
// byte by byte, on names long enough that a difference lies past the first eight bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "disk/case_fold.hpp"

namespace {

using console::compare_ignoring_case;
using console::equal_ignoring_case;

// The order written out the slow way: fold every byte, compare; then the bytes.
int reference(const std::string& a, const std::string& b) {
    std::string x = a;
    std::string y = b;
    for (char& c : x)
        c = console::fold_case(c);
    for (char& c : y)
        c = console::fold_case(c);
    const auto order = [](const std::string& p, const std::string& q) {
        const int c = p.compare(q);  // char_traits<char> compares as unsigned char
        return (c > 0) - (c < 0);
    };
    return x != y ? order(x, y) : order(a, b);
}

TEST(CaseFold, OnlyTheLettersAToZFold) {
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"REPORT.WKS", "report.wks", -1},  // equal folded: "R" (82) before "r" (114)
        {"report.wks", "report.wks", 0},
        {"abc", "ABD", -1},
        {"@", "`", -1},  // the neighbours of A-Z and a-z do not fold
        {"[", "{", -1},
        {"Z", "[", 1},         // "z" folded is 122, "[" is 91
        {"\xC1", "\xE1", -1},  // not letters of this fold
        {"file0000001.dat", "FILE0000002.DAT", -1},
        {"FILE0000002.DAT", "file0000001.dat", 1},
        {"long-name-same-start-A", "long-name-same-start-b", -1},
        {"ab", "abc", -1},
        {"", "a", -1},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " ~ " + c.b);
        EXPECT_EQ(compare_ignoring_case(c.a, c.b), c.order);
        EXPECT_EQ(compare_ignoring_case(c.b, c.a), -c.order);
    }
    EXPECT_TRUE(equal_ignoring_case("Report.WKS", "rEPORT.wks"));
    EXPECT_FALSE(equal_ignoring_case("\xC9", "\xE9"));
}

TEST(CaseFold, TheOrderIsTheFoldByteByByte) {
    std::mt19937 rng(1234);
    // Few different bytes, so that long runs fold the same and differ late; letters of
    // both cases, their neighbours and high bytes.
    const std::string alphabet = "aAbB@[`{zZ\xC1\xE1\x80\xFF";
    auto name = [&] {
        std::string s(std::uniform_int_distribution<std::size_t>(0, 40)(rng), 'x');
        for (char& c : s)
            c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
        return s;
    };
    for (int i = 0; i < 20000; ++i) {
        const std::string a = name();
        std::string b = a;
        // Mostly a copy with one byte changed or its case swapped, sometimes another name.
        if (!b.empty() && i % 4 != 0) {
            char& c = b[std::uniform_int_distribution<std::size_t>(0, b.size() - 1)(rng)];
            c = i % 2 ? static_cast<char>(c ^ 0x20) : alphabet[static_cast<std::size_t>(i) % 14];
        } else if (i % 8 == 0) {
            b = name();
        }
        ASSERT_EQ(compare_ignoring_case(a, b), reference(a, b)) << a << " ~ " << b;
    }
}

}  // namespace
