// A long run of random typing into the disk-command program in a pseudo-terminal: it
// must keep answering, come back to its menu at the end, and change no file whose name
// was never typed. The drives hold files with names random keys cannot produce; no
// drive is an emulated diskette and no systems menu is present, so the format command
// runs and refuses, and quit reports its error. The seed is fixed, so every run types
// the same keys; TARNWICK_SOAK_SEED gives another (a number, or "random" for a fresh one,
// printed on failure so that it can be given again).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "disk_menu.hpp"
#include "pty_session.hpp"
#include "temp_dir.hpp"

namespace {

using namespace testing_support;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string vorminex = TARNWICK_BIN_DIR "/vorminex";

constexpr int key_count = 20000;
constexpr int keys_per_chunk = 100;

// ---- The keys ----

// What a user can type, in groups drawn with weights. Left out: Ctrl+C, Ctrl+\ and
// Ctrl+Z (they end or stop the program by design) and Ctrl+S/Ctrl+Q (flow control of
// the cooked terminal the format command runs on).
struct KeyGroup {
    int weight;
    std::vector<std::string> keys;
};

std::vector<std::string> printable_ascii() {
    std::vector<std::string> keys;
    for (char c = ' '; c <= '~'; ++c)
        keys.emplace_back(1, c);
    return keys;
}

const std::vector<KeyGroup> key_groups = {
    // The menu's commands, and the answers that take a command on to the disk.
    {12, {"e", "E", "r", "R", "d", "D", "f", "F", "q", "Q"}},
    {14, {"y", "Y", "n", "N"}},
    {10, {"\r"}},
    {6, {"\x1b"}},
    {5, {"\x7f", "\b"}},
    {2, {"\t"}},
    // Drive letters and name characters, in both cases.
    {4, {"a", "A", "b", "B", "c", "C", ":", "\\", "*", "?", "."}},
    {30, printable_ascii()},
    {2, {"é", "ñ", "╬", "░", "€"}},
    // Function, cursor and editing keys as xterm and the linux console send them.
    {6, {"\x1bOP",  "\x1bOQ",  "\x1bOR",  "\x1bOS",    "\x1b[15~", "\x1b[17~", "\x1b[24~",
         "\x1b[A",  "\x1b[B",  "\x1b[C",  "\x1b[D",    "\x1b[H",   "\x1b[F",   "\x1b[2~",
         "\x1b[3~", "\x1b[5~", "\x1b[6~", "\x1b[1;5A", "\x1b[[A",  "\x1bOH"}},
};

class KeySource {
  public:
    explicit KeySource(std::uint64_t seed) : random_(seed) {
        for (const KeyGroup& g : key_groups)
            total_ += g.weight;
    }
    const std::string& next() {
        int pick = std::uniform_int_distribution<int>(0, total_ - 1)(random_);
        for (const KeyGroup& g : key_groups) {
            if (pick < g.weight) {
                const auto last = static_cast<int>(g.keys.size()) - 1;
                return g.keys[static_cast<std::size_t>(
                    std::uniform_int_distribution<int>(0, last)(random_))];
            }
            pick -= g.weight;
        }
        return key_groups.front().keys.front();
    }

  private:
    std::mt19937_64 random_;
    int total_ = 0;
};

std::uint64_t soak_seed() {
    const char* given = std::getenv("TARNWICK_SOAK_SEED");
    if (given == nullptr || *given == '\0') return 1987;
    if (std::string_view(given) == "random") return std::random_device{}();
    return std::stoull(given);
}

// ---- The files ----

// Names that random typing does not produce: long, mixed, and distinct; beside them a
// few one-letter names that it does, so that erase and rename really act now and then
// and the check below has both kinds to tell apart.
const std::vector<std::string> c_files = {"Kq7Wz3Xv9Lp2.wks",
                                          "Nf4Hy8Tb1Rm6.txt",
                                          "Ñandú-Gq8Rv3.dat",
                                          "Dz5Jc0Qs/Vg2Mx7Yk9Ht.dat",
                                          "y",
                                          "n",
                                          "e"};
const std::vector<std::string> b_files = {"Bw3Pq9Zn4Ct1.wks", "Xu6Ld2Fj8Sa5.txt",
                                          "Mr1Ke7Wo3Yb/Pc4Gn0Vt6Ei.wks", "y"};

std::uint64_t fnv1a(const std::string& bytes) {
    std::uint64_t h = 1469598103934665603ULL;
    for (char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    return h;
}

// Every entry beneath each drive, by drive and path: a content hash for a file, 0 for a
// directory.
using Snapshot = std::map<std::string, std::uint64_t>;

Snapshot snapshot(const std::map<char, const TempDir*>& drives) {
    Snapshot shot;
    for (const auto& [letter, dir] : drives) {
        for (const auto& entry : fs::recursive_directory_iterator(dir->path())) {
            const std::string key =
                std::string(1, letter) + ":" + fs::relative(entry.path(), dir->path()).string();
            if (entry.is_directory()) {
                shot[key] = 0;
            } else {
                std::ifstream in(entry.path(), std::ios::binary);
                std::ostringstream content;
                content << in.rdbuf();
                shot[key] = fnv1a(content.str());
            }
        }
    }
    return shot;
}

std::string folded(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// What went wrong between two snapshots: an entry changed or gone whose own name does
// not appear in `typed` (case ignored), or a new entry that is not a gone one under a
// new name. (A new name is typed with the field's editing, Backspace and keys it drops,
// so it is told by its content, which every file has of its own.)
std::vector<std::string> untyped_changes(const Snapshot& before, const Snapshot& after,
                                         const std::string& typed) {
    const std::string typed_folded = folded(typed);
    std::vector<std::string> problems;
    std::multiset<std::uint64_t> gone;
    for (const auto& [path, hash] : before) {
        const auto it = after.find(path);
        if (it != after.end() && it->second == hash) continue;
        if (it == after.end()) gone.insert(hash);
        const std::string name = fs::path(path.substr(2)).filename().string();
        if (typed_folded.find(folded(name)) == std::string::npos)
            problems.push_back(path + " changed or gone, though its name was never typed");
    }
    for (const auto& [path, hash] : after) {
        if (before.contains(path)) continue;
        const auto renamed = gone.find(hash);
        if (renamed == gone.end())
            problems.push_back(path + " is new, and no file gone has its content");
        else
            gone.erase(renamed);
    }
    return problems;
}

// ---- The run ----

TEST(SoakEndToEnd, RandomTypingTouchesNoFileNotNamed) {
    const std::uint64_t seed = soak_seed();
    SCOPED_TRACE("seed " + std::to_string(seed) + " (TARNWICK_SOAK_SEED=" + std::to_string(seed) +
                 " runs it again)");
    TempDir c;
    TempDir b;
    for (const auto& name : c_files)
        c.write(name, "kept: " + name + "\n");
    for (const auto& name : b_files)
        b.write(name, "kept: " + name + "\n");
    const std::map<char, const TempDir*> drives = {{'B', &b}, {'C', &c}};
    const Snapshot before = snapshot(drives);

    PtyOptions options;
    options.columns = 80;
    options.rows = 25;
    options.cwd = c.str();
    options.env = {{"TARNWICK_DRIVE_B", b.str()}};
    PtySession session(vorminex, options);
    ASSERT_TRUE(session.wait_for_text("Disk Command Menu")) << session.screen_text();

    KeySource source(seed);
    std::string typed;
    for (int sent = 0; sent < key_count; sent += keys_per_chunk) {
        std::string chunk;
        for (int k = 0; k < keys_per_chunk; ++k)
            chunk += source.next();
        session.send(chunk);
        typed += chunk;
        // Every key read and the screen quiet again: the program answers.
        ASSERT_TRUE(session.settle(30ms, 20s))
            << "no answer after " << sent + keys_per_chunk << " keys\n"
            << session.screen_text();
        ASSERT_TRUE(session.running()) << "ended after " << sent + keys_per_chunk << " keys\n"
                                       << session.screen_text();
    }

    // Back to the menu from wherever the keys left it: Enter finishes a field (or the
    // format command's line), Escape leaves a field or a disk question, "n" a check
    // question or the quit question, "k" any "press a key". None is a menu command.
    for (const char* key : {"\r", "\x1b", "n", "\x1b", "k", "\x1b", "n", "\x1b"}) {
        session.send(key);
        typed += key;
        ASSERT_TRUE(session.settle(60ms, 20s)) << session.screen_text();
    }
    ASSERT_TRUE(session.wait_for([&] { return menu_shown(session); })) << session.screen_text();
    // Still answering: a command opens, Escape leaves it.
    session.send("e");
    EXPECT_TRUE(session.wait_for_text("File name:")) << session.screen_text();
    session.send("\x1b");
    EXPECT_TRUE(session.wait_for_text("Disk Command Menu")) << session.screen_text();

    session.send("\x03");
    EXPECT_EQ(session.wait_exit(), exited_with(130));
    EXPECT_TRUE(same_modes(session.termios_before(), session.termios_now()));

    for (const std::string& problem : untyped_changes(before, snapshot(drives), typed))
        ADD_FAILURE() << problem;
}

}  // namespace
