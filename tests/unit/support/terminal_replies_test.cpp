// The requests the test and bench terminal finds in a program's output, whole or cut
// across reads, and what it answers to each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pty/terminal_replies.hpp"

namespace {

using testing_support::FoundRequest;
using testing_support::Request;
using testing_support::RequestScanner;

struct ScanCase {
    const char* name;
    std::vector<std::string> pieces;  // the output as the terminal reads it
    std::vector<Request> found;       // in order
    std::size_t request_bytes;
};

class RequestsFound : public testing::TestWithParam<ScanCase> {};

TEST_P(RequestsFound, InOrderWholeOrCut) {
    RequestScanner scanner;
    std::vector<Request> found;
    for (const std::string& piece : GetParam().pieces)
        for (const FoundRequest& f : scanner.scan(piece)) {
            EXPECT_LE(f.end, piece.size());
            found.push_back(f.request);
        }
    EXPECT_EQ(found, GetParam().found);
    EXPECT_EQ(scanner.request_bytes(), GetParam().request_bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RequestsFound,
    testing::Values(
        ScanCase{"TheFirstFramesThree",
                 {"\x1b[?1049h\x1b[>q\x1b[>c\x1b[c\x1b[2J"},
                 {Request::version, Request::secondary, Request::primary},
                 11},
        ScanCase{
            "StatusAndCursor", {"abc\x1b[5n", "\x1b[6n"}, {Request::status, Request::cursor}, 8},
        ScanCase{"CutAcrossReads",
                 {"x\x1b", "[", "5", "n\x1b[>", "0c"},
                 {Request::status, Request::secondary},
                 9},
        ScanCase{"ZeroParameters", {"\x1b[0c\x1b[>0q"}, {Request::primary, Request::version}, 9},
        // Look-alikes that ask nothing: colours, moves, a private mode, an unknown DSR.
        ScanCase{"NotRequests",
                 {"\x1b[5m\x1b[6;1H\x1b[?5n\x1b[1c\x1b[>1q\x1b"
                  "c"},
                 {},
                 0},
        // An escape inside a sequence starts a new one, as terminals take it.
        ScanCase{"EscapeRestarts", {"\x1b[12\x1b[5n"}, {Request::status}, 4}),
    [](const auto& each) { return each.param.name; });

TEST(TerminalReplies, EachRequestAnsweredAsTheKindSays) {
    const testing_support::TerminalReplies xterm = {"\x1bP>|XTerm(390)\x1b\\", "\x1b[>41;390;0c",
                                                    "\x1b[?64c"};
    EXPECT_EQ(reply_to(Request::version, xterm, 1, 1), "\x1bP>|XTerm(390)\x1b\\");
    EXPECT_EQ(reply_to(Request::secondary, xterm, 1, 1), "\x1b[>41;390;0c");
    EXPECT_EQ(reply_to(Request::primary, xterm, 1, 1), "\x1b[?64c");
    EXPECT_EQ(reply_to(Request::status, xterm, 1, 1), "\x1b[0n");
    EXPECT_EQ(reply_to(Request::cursor, xterm, 7, 21), "\x1b[7;21R");
    const testing_support::TerminalReplies silent = {"", "", "", false, false};
    for (Request r :
         {Request::version, Request::secondary, Request::primary, Request::status, Request::cursor})
        EXPECT_EQ(reply_to(r, silent, 1, 1), "");
}

}  // namespace
