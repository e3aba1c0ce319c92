// Terminal bytes, with the times they arrive, to PC keys: one table row per key form
// and per timing case, so a missing or wrong form shows by its name.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "terminal/key_decoder.hpp"

namespace {

using console::Key;
using console::KeyDecoder;
using console::scan_key;
namespace scan = console::scan;
using Millis = std::chrono::milliseconds;

struct Chunk {
    std::string bytes;
    int at_ms;
};

struct Case {
    const char* name;
    std::vector<Chunk> input;
    int ask_at_ms;  // a last look for keys, with no byte waiting
    std::vector<Key> keys;
};

const Key unknown = scan_key(scan::unknown);

Key f(int n) {
    return scan_key(static_cast<std::uint8_t>(n <= 10   ? scan::f1 + n - 1
                                              : n == 11 ? scan::f11
                                                        : scan::f12));
}

const std::vector<Case> cases = {
    // Text and control keys.
    {"letter", {{"a", 0}}, 0, {"a"}},
    {"keys typed ahead keep their order",
     {{"ab\x1b[Ac", 0}},
     0,
     {"a", "b", scan_key(scan::up), "c"}},
    {"UTF-8 to code page 437", {{"\xC3\xA9", 0}}, 0, {"\x82"}},
    {"UTF-8 split across reads", {{"\xE2", 0}, {"\x95", 3}, {"\x94", 6}}, 6, {"\xC9"}},
    {"house sign is 127", {{"\xE2\x8C\x82", 0}}, 0, {"\x7F"}},
    {"glyphs of the codes 1 to 31 are text, dropped",
     {{"\xE2\x98\xBA\xE2\x99\xA5\xE2\x99\xAA\xE2\x86\x90\xE2\x96\xBCx", 0}},
     0,
     {"x"}},
    {"no code page 437 form: dropped", {{"x\xE2\x82\xACy", 0}}, 0, {"x", "y"}},
    {"byte that is no UTF-8: dropped", {{"\xFFz", 0}}, 0, {"z"}},
    {"UTF-8 cut off: dropped after the wait", {{"\xC3", 0}, {"a", 40}}, 40, {"a"}},
    {"CR is Enter", {{"\r", 0}}, 0, {"\r"}},
    {"LF is Enter", {{"\n", 0}}, 0, {"\r"}},
    {"CR LF is one Enter", {{"\r\n", 0}}, 0, {"\r"}},
    {"CR LF read apart is one Enter", {{"\r", 0}, {"\n", 200}}, 200, {"\r"}},
    {"two CR LF pairs", {{"\r\n\r\n", 0}}, 0, {"\r", "\r"}},
    {"CR CR is two Enters", {{"\r\r", 0}}, 0, {"\r", "\r"}},
    {"LF CR is two Enters", {{"\n\r", 0}}, 0, {"\r", "\r"}},
    {"DEL is Backspace", {{"\x7F", 0}}, 0, {"\b"}},
    {"^H is Backspace", {{"\b", 0}}, 0, {"\b"}},
    {"Tab", {{"\t", 0}}, 0, {"\t"}},
    {"Ctrl+A and Ctrl+Z", {{"\x01\x1A", 0}}, 0, {"\x01", "\x1A"}},
    {"Ctrl+Space (NUL) is a blank", {{std::string("\0q", 2), 0}}, 0, {" ", "q"}},

    // Escape alone, and told apart from a sequence.
    {"Escape still waits for a sequence", {{"\x1b", 0}}, 10, {}},
    {"Escape alone after the wait", {{"\x1b", 0}}, 30, {"\x1b"}},
    {"Escape and a letter in one burst: Alt", {{"\x1bx", 0}}, 0, {scan_key(45)}},
    {"Escape, then a letter typed later", {{"\x1b", 0}, {"x", 40}}, 40, {"\x1b", "x"}},
    {"Escape, then a digit typed later", {{"\x1b", 0}, {"1", 40}}, 40, {"\x1b", "1"}},
    {"Escape and a sign in one burst", {{"\x1b-", 0}}, 0, {"\x1b", "-"}},
    {"Escape then Escape", {{"\x1b\x1b", 0}}, 30, {"\x1b", "\x1b"}},
    {"Escape then '[' typed by hand", {{"\x1b[", 0}}, 30, {"\x1b", "["}},
    {"Escape and 'O' alone in one burst: Alt+O", {{"\x1bO", 0}}, 30, {scan_key(24)}},
    {"Escape, then 'O' typed later", {{"\x1b", 0}, {"O", 40}}, 40, {"\x1b", "O"}},
    {"sequence split across reads", {{"\x1b", 0}, {"[", 10}, {"A", 20}}, 20, {scan_key(scan::up)}},
    {"sequence split after its parameters", {{"\x1b[1", 0}, {"5~", 15}}, 15, {f(5)}},
    {"sequence cut off: dropped after the wait", {{"\x1b[1;", 0}, {"k", 60}}, 60, {"k"}},

    // Cursor and editing keys in xterm, VT220, rxvt and SS3 forms.
    {"Up", {{"\x1b[A\x1bOA", 0}}, 0, {scan_key(scan::up), scan_key(scan::up)}},
    {"Down", {{"\x1b[B\x1bOB", 0}}, 0, {scan_key(scan::down), scan_key(scan::down)}},
    {"Right", {{"\x1b[C\x1bOC", 0}}, 0, {scan_key(scan::right), scan_key(scan::right)}},
    {"Left", {{"\x1b[D\x1bOD", 0}}, 0, {scan_key(scan::left), scan_key(scan::left)}},
    {"Home",
     {{"\x1b[H\x1bOH\x1b[1~\x1b[7~", 0}},
     0,
     {scan_key(scan::home), scan_key(scan::home), scan_key(scan::home), scan_key(scan::home)}},
    {"End",
     {{"\x1b[F\x1bOF\x1b[4~\x1b[8~", 0}},
     0,
     {scan_key(scan::end), scan_key(scan::end), scan_key(scan::end), scan_key(scan::end)}},
    {"Ins and Del", {{"\x1b[2~\x1b[3~", 0}}, 0, {scan_key(scan::insert), scan_key(scan::del)}},
    {"PgUp and PgDn",
     {{"\x1b[5~\x1b[6~", 0}},
     0,
     {scan_key(scan::page_up), scan_key(scan::page_down)}},
    {"modifiers give the base key",
     {{"\x1b[1;5A\x1b[1;2D\x1b[3;5~\x1b[1;3H", 0}},
     0,
     {scan_key(scan::up), scan_key(scan::left), scan_key(scan::del), scan_key(scan::home)}},

    // Function keys.
    {"F1-F4 as SS3", {{"\x1bOP\x1bOQ\x1bOR\x1bOS", 0}}, 0, {f(1), f(2), f(3), f(4)}},
    {"F1-F4 with a modifier", {{"\x1b[1;2P\x1b[1;5S", 0}}, 0, {f(1), f(4)}},
    {"F1-F5 as VT220",
     {{"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", 0}},
     0,
     {f(1), f(2), f(3), f(4), f(5)}},
    {"F6-F10",
     {{"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", 0}},
     0,
     {f(6), f(7), f(8), f(9), f(10)}},
    {"F11 and F12", {{"\x1b[23~\x1b[24~", 0}}, 0, {f(11), f(12)}},
    {"F1-F5 on the linux console",
     {{"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", 0}},
     0,
     {f(1), f(2), f(3), f(4), f(5)}},

    // A key form that names no key known here is a key all the same (any key takes it, a
    // prompt for a letter beeps); what is no key is skipped whole, and what follows kept.
    {"linux console Shift+F3 to Shift+F10",
     {{"\x1b[25~\x1b[26~\x1b[28~\x1b[29~\x1b[31~\x1b[32~\x1b[33~\x1b[34~", 0}},
     0,
     std::vector<Key>(8, unknown)},
    {"keypad 5", {{"\x1b[E\x1b[G\x1bOE", 0}}, 0, {unknown, unknown, unknown}},
    {"rxvt's modified keys",
     {{"\x1b[11^\x1b[a\x1bOa\x1b[2$\x1b[3@", 0}},
     0,
     {unknown, unknown, unknown, unknown, unknown}},
    {"rxvt's Shift+Insert, then a letter", {{"\x1b[2$x", 0}}, 0, {unknown, "x"}},
    {"rxvt's form past the longest is noise",
     {{"\x1b[" + std::string(40, '2') + "$xq", 0}},
     0,
     {"q"}},
    {"unknown tilde number", {{"\x1b[99~z", 0}}, 0, {unknown, "z"}},
    {"unknown SS3", {{"\x1bOzq", 0}}, 0, {unknown, "q"}},
    {"unknown linux form", {{"\x1b[[Zw", 0}}, 0, {unknown, "w"}},
    {"paste bracket", {{"\x1b[200~hi\x1b[201~", 0}}, 0, {"h", "i"}},
    {"terminal's answers are no keys", {{"\x1b[?1;2c\x1b[>0;100;0cq", 0}}, 0, {"q"}},
    {"terminal's status is no key", {{"a\x1b[0nb\x1b[3nc", 0}}, 0, {"a", "b", "c"}},
    // However it is read, too long to be one, it is dropped up to its end; the keys
    // after it are kept.
    {"version answer past its longest",
     {{"\x1bP>" + std::string(61, '0') + "9;\x1b\\q", 0}},
     0,
     {"q"}},
    {"version answer past its longest, ended by a key's Escape",
     {{"\x1bP>" + std::string(70, 'v') + "\x1b[Aq", 0}},
     0,
     {scan_key(scan::up), "q"}},
    {"private parameters", {{"\x1b[?25hq\x1b[<0;1;2Mz", 0}}, 0, {"q", "z"}},
    {"intermediate byte", {{"\x1b[5 qa", 0}}, 0, {"a"}},
    {"Shift+Tab", {{"\x1b[Zt", 0}}, 0, {scan_key(15), "t"}},
    {"control byte breaks a sequence off", {{"\x1b[1\x01", 0}}, 0, {"\x01"}},
};

TEST(KeyDecoder, DecodesEveryForm) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyDecoder decoder;
        std::vector<Key> keys;
        for (const Chunk& chunk : c.input) {
            // As the backend does: when no byte came by the deadline, it asks then.
            if (decoder.waiting() && decoder.deadline() <= Millis(chunk.at_ms))
                while (auto key = decoder.next(decoder.deadline()))
                    keys.push_back(*key);
            for (char b : chunk.bytes)
                decoder.push(b, Millis(chunk.at_ms));
            while (auto key = decoder.next(Millis(chunk.at_ms)))
                keys.push_back(*key);
        }
        while (auto key = decoder.next(Millis(c.ask_at_ms)))
            keys.push_back(*key);
        EXPECT_EQ(keys, c.keys);
    }
}

TEST(KeyDecoder, AltWithEveryLetterAndDigitIsItsPcScanCode) {
    // Each key, then its scan code: the letters row by row, then the digits.
    const std::pair<char, int> alt[] = {
        {'Q', 16},  {'W', 17},  {'E', 18},  {'R', 19},  {'T', 20},  {'Y', 21},
        {'U', 22},  {'I', 23},  {'O', 24},  {'P', 25},  {'A', 30},  {'S', 31},
        {'D', 32},  {'F', 33},  {'G', 34},  {'H', 35},  {'J', 36},  {'K', 37},
        {'L', 38},  {'Z', 44},  {'X', 45},  {'C', 46},  {'V', 47},  {'B', 48},
        {'N', 49},  {'M', 50},  {'1', 120}, {'2', 121}, {'3', 122}, {'4', 123},
        {'5', 124}, {'6', 125}, {'7', 126}, {'8', 127}, {'9', 128}, {'0', 129},
    };
    for (const auto& [c, code] : alt) {
        for (const char typed : {c, static_cast<char>(std::tolower(c))}) {
            SCOPED_TRACE(std::string("Alt+") + typed);
            KeyDecoder decoder;
            decoder.push('\x1b', Millis(0));
            decoder.push(typed, Millis(0));
            // Asked after the wait: Escape O must first wait for the rest of a sequence.
            EXPECT_EQ(decoder.next(Millis(30)), scan_key(static_cast<std::uint8_t>(code)));
            EXPECT_EQ(decoder.held(), 0u);
        }
    }
}

// The backend may read bytes later than they came (it reads only when a key is asked
// for), but bytes that came apart by the Escape wait or more stay apart.
TEST(KeyDecoder, BytesApartStayApartHoweverLateRead) {
    struct Apart {
        const char* name;
        std::vector<Chunk> input;
        std::vector<Key> keys;
    };
    const Apart apart[] = {
        {"Escape, then a letter", {{"\x1b", 0}, {"f", 25}}, {"\x1b", "f"}},
        {"Escape, then 'O'", {{"\x1b", 0}, {"O", 100}}, {"\x1b", "O"}},
        {"Escape, then '[' and a letter", {{"\x1b", 0}, {"[A", 30}}, {"\x1b", "[", "A"}},
        {"a sequence cut off, then a letter", {{"\x1b[1", 0}, {"~x", 30}}, {"~", "x"}},
        {"Escape and a letter within the wait", {{"\x1b", 0}, {"f", 24}}, {scan_key(33)}},
    };
    for (const Apart& c : apart) {
        SCOPED_TRACE(c.name);
        KeyDecoder decoder;
        int last = 0;
        for (const Chunk& chunk : c.input) {
            for (char b : chunk.bytes)
                decoder.push(b, Millis(chunk.at_ms));
            last = chunk.at_ms;
        }
        std::vector<Key> keys;
        while (auto key = decoder.next(Millis(last)))
            keys.push_back(*key);
        EXPECT_EQ(keys, c.keys);
    }
}

TEST(KeyDecoder, KeepsTheTerminalsAnswersApartFromKeys) {
    KeyDecoder decoder;
    std::vector<Key> keys;
    for (char b : std::string("a\x1b[>41;370;0c\x1b[?64;1;2cb"))
        decoder.push(b, Millis(0));
    while (auto key = decoder.next(Millis(0)))
        keys.push_back(*key);
    EXPECT_EQ(keys, (std::vector<Key>{"a", "b"}));
    EXPECT_EQ(decoder.take_answers(),
              (std::vector<std::string>{"\x1b[>41;370;0c", "\x1b[?64;1;2c"}));
    EXPECT_TRUE(decoder.take_answers().empty());

    // The version answer is a DCS string; Escape P alone stays Alt+P.
    KeyDecoder version;
    for (char b : std::string("\x1bP>|XTerm(388)\x1b\\x"))
        version.push(b, Millis(0));
    EXPECT_EQ(version.next(Millis(0)), Key("x"));
    EXPECT_EQ(version.take_answers(), std::vector<std::string>{"\x1bP>|XTerm(388)\x1b\\"});
    KeyDecoder alt;
    for (char b : std::string("\x1bP"))
        alt.push(b, Millis(0));
    EXPECT_EQ(alt.next(Millis(30)), scan_key(25));

    // Taken out of keys typed around them, which stay as typed for the next reader.
    KeyDecoder held;
    for (char b : std::string("fa\x1b[>0;100;0cy\r\x1b[?1;2c\x1b[0n\x1b[A"))
        held.push(b, Millis(0));
    held.pull_answers();
    EXPECT_EQ(held.take_answers(),
              (std::vector<std::string>{"\x1b[>0;100;0c", "\x1b[?1;2c", "\x1b[0n"}));
    EXPECT_EQ(held.take_unread(), "fay\r\x1b[A");
}

TEST(KeyDecoder, WaitsForTheRestOfASequenceUntilItsDeadline) {
    KeyDecoder decoder;
    decoder.push('\x1b', Millis(100));
    EXPECT_FALSE(decoder.next(Millis(100)));
    EXPECT_TRUE(decoder.waiting());
    EXPECT_EQ(decoder.deadline(), Millis(100) + KeyDecoder::escape_wait);
    EXPECT_FALSE(decoder.next(decoder.deadline() - Millis(1)));
    EXPECT_EQ(decoder.next(decoder.deadline()), Key("\x1b"));
    EXPECT_FALSE(decoder.waiting());
    EXPECT_EQ(decoder.held(), 0u);
}

TEST(KeyDecoder, KeepsTheKeyAfterAnEscapeForTheNextCall) {
    // Escape then a sign: both were read, and the sign waits in the decoder.
    KeyDecoder decoder;
    for (char b : std::string("\x1b-"))
        decoder.push(b, Millis(0));
    EXPECT_EQ(decoder.next(Millis(0)), Key("\x1b"));
    EXPECT_EQ(decoder.held(), 1u);
    EXPECT_EQ(decoder.next(Millis(0)), Key("-"));
    EXPECT_FALSE(decoder.next(Millis(0)));
}

TEST(KeyDecoder, HandsBackWhatIsHeldAsTyped) {
    // Bytes pushed with up to `keys` keys taken as they come, then what the next reader
    // of the terminal must get.
    struct HandBack {
        const char* name;
        std::string bytes;
        int keys;
        std::string unread;
    };
    const HandBack hand_backs[] = {
        {"after an Escape", "\x1b-typed", 1, "-typed"},
        {"nothing taken", "ab", 0, "ab"},
        {"a sequence begun", "\x1b[", 9, "\x1b["},
        {"the LF of an Enter taken", "\r\nx", 1, "x"},
        {"an LF of its own", "\n\nx", 1, "\nx"},
    };
    for (const HandBack& c : hand_backs) {
        SCOPED_TRACE(c.name);
        KeyDecoder decoder;
        int taken = 0;
        for (char b : c.bytes) {
            decoder.push(b, Millis(0));
            while (taken < c.keys && decoder.next(Millis(0)))
                ++taken;
        }
        EXPECT_EQ(decoder.take_unread(), c.unread);
        EXPECT_EQ(decoder.held(), 0u);
        EXPECT_FALSE(decoder.next(Millis(0))) << "nothing is left after handing back";
    }

    // The rest of a sequence cut off at its longest is no key for the next reader.
    std::string cut_off = "\x1b[";
    for (int i = 0; i < 20; ++i)
        cut_off += "1;";
    KeyDecoder decoder;
    for (char b : cut_off) {
        decoder.push(b, Millis(0));
        EXPECT_FALSE(decoder.next(Millis(0)));
    }
    for (char b : std::string("1;2mz"))
        decoder.push(b, Millis(0));
    EXPECT_EQ(decoder.take_unread(), "z");
}

TEST(KeyDecoder, DropsAnOverLongSequenceByteByByte) {
    // The backend reads one byte at a time, so the buffer reaches its cap before the
    // final byte has come; what is left of the sequence must not turn into keys.
    std::string noise = "\x1b[";
    for (int i = 0; i < 20; ++i)
        noise += "1;";
    noise += "m";
    KeyDecoder decoder;
    std::vector<Key> keys;
    for (char b : noise + "x") {
        decoder.push(b, Millis(0));
        while (auto key = decoder.next(Millis(0)))
            keys.push_back(*key);
    }
    EXPECT_EQ(keys, std::vector<Key>{"x"});

    // A key typed well after a cut-off sequence is a key of its own.
    KeyDecoder later;
    keys.clear();
    for (char b : noise.substr(0, 40)) {
        later.push(b, Millis(0));
        while (auto key = later.next(Millis(0)))
            keys.push_back(*key);
    }
    later.push('m', Millis(500));
    while (auto key = later.next(Millis(500)))
        keys.push_back(*key);
    EXPECT_EQ(keys, std::vector<Key>{"m"});
}

}  // namespace

// Every case again as the backend reads it: one byte per read, each decoded at once, the
// bytes of a chunk read apart by a gap short of the Escape wait (a busy or loaded
// program), chunks as far apart as in the table.
TEST(KeyDecoder, DecodesEveryFormReadAByteAtATime) {
    for (const int gap : {0, 1, 10, static_cast<int>(KeyDecoder::escape_wait.count()) - 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", bytes " + std::to_string(gap) + " ms apart");
            KeyDecoder decoder;
            std::vector<Key> keys;
            int late = 0;  // how far the gaps within chunks have pushed the clock on
            for (const Chunk& chunk : c.input) {
                const int start = chunk.at_ms + late;
                if (decoder.waiting() && decoder.deadline() <= Millis(start))
                    while (auto key = decoder.next(decoder.deadline()))
                        keys.push_back(*key);
                for (std::size_t i = 0; i < chunk.bytes.size(); ++i) {
                    const Millis at(start + static_cast<int>(i) * gap);
                    // The backend waits for the next byte only up to the deadline.
                    if (decoder.waiting() && decoder.deadline() <= at)
                        while (auto key = decoder.next(decoder.deadline()))
                            keys.push_back(*key);
                    decoder.push(chunk.bytes[i], at);
                    while (auto key = decoder.next(at))
                        keys.push_back(*key);
                }
                late += static_cast<int>(chunk.bytes.size() - 1) * gap;
            }
            while (auto key = decoder.next(Millis(c.ask_at_ms + late)))
                keys.push_back(*key);
            EXPECT_EQ(keys, c.keys);
        }
    }
}
