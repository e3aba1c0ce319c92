// Host text as it may be shown: controls and broken UTF-8 become `?`, text stays.
#include <gtest/gtest.h>

#include <string>

#include "text/printable.hpp"

namespace {

// Runs console::printable over a table of inputs and compares each result with the expected text.
// A sequence that is not valid UTF-8 gives one question mark for each of its bytes, so the pair C0
// AF gives two, while a C1 control properly encoded in two bytes gives one.
TEST(Printable, ShowsControlsAndBrokenUtf8AsQuestionMarks) {
    const struct {
        const char* what;
        // Given an explicit length where it holds a NUL, which would otherwise end the text.
        std::string host;
        std::string shown;
    } cases[] = {
        {"plain text", "REPORT.WKS", "REPORT.WKS"},
        {"UTF-8 text stays", "caf\xC3\xA9 \xE2\x95\x94 \xF0\x9F\x98\x80",
         "caf\xC3\xA9 \xE2\x95\x94 \xF0\x9F\x98\x80"},
        {"clear screen", "a\x1b[2Jb", "a?[2Jb"},
        {"clipboard write", "\x1b]52;c;SGk=\x07", "?]52;c;SGk=?"},
        {"C0, DEL", std::string("\x01\t\n\r\x7f", 5), "?????"},
        {"C1 as characters", "\xC2\x80\xC2\x9B\xC2\x9F\xC2\xA0", "???\xC2\xA0"},
        {"C1 as lone bytes", "\x9b\x85", "??"},
        {"cut off at the end", "x\xE2\x82", "x??"},
        {"overlong form", "\xC0\xAF", "??"},
        {"surrogate", "\xED\xA0\x80", "???"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "????"},
        {"NUL", std::string("a\0b", 3), "a?b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(console::printable(c.host), c.shown);
    }
}

}  // namespace
