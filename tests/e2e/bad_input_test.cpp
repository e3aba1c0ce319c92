// Bad input from every side, each with its outcome: status files with binary bytes, an
// unterminated quote, lone CRs or 100 MB without a line end, as the title program's
// status row shows them; names too long for a field or for the host, and code page 437
// letters typed in the terminal; host names that are not UTF-8 or hold control bytes, as
// the listing shows them and as an erase of what it shows treats them. Whatever the
// input, nothing that was not named is lost and nothing reaches the terminal raw.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "disk/disk.hpp"
#include "disk/disk_error.hpp"
#include "disk_menu.hpp"
#include "pty_session.hpp"
#include "temp_dir.hpp"
#include "text/cp437.hpp"
#include "text/screen_text.hpp"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

const std::string bin_dir = TARNWICK_BIN_DIR;
const std::string eight_lines = "1\n2\n3\n4\n5\n6\n7\n8\n";

// ---- status.dat, as the title program shows it ----

// Row 25 of the title screen, which has one only with a label: the version in column 2,
// "TS" in column 20, and the label ending in column 39, keeping its end when it is too
// long (a label is code page 437: its length in cells is its length in bytes).
std::string status_row(const std::string& label_cp437) {
    if (label_cp437.empty()) return "";  // no label, no status row at all
    std::string cells = " v1.00             TS";
    cells.resize(39, ' ');
    const std::string label =
        label_cp437.size() > 39 ? label_cp437.substr(label_cp437.size() - 39) : label_cp437;
    cells.replace(39 - label.size(), label.size(), label);
    std::string row = console::cp437_to_utf8(cells);
    while (!row.empty() && row.back() == ' ')
        row.pop_back();
    return row;
}

// 100 MB of digits with no line end, after eight items: the ninth item is all of it.
void write_huge_ninth_item(const TempDir& dir) {
    const auto file = dir.write("status.dat", eight_lines);
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    constexpr std::size_t block_size = 1048570;  // a multiple of ten: the digits run on
    std::string block;
    for (std::size_t i = 0; i < block_size; ++i)
        block += static_cast<char>('0' + i % 10);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(::write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
    ::close(fd);
}

// Makes `file` `size` bytes long without writing them: a sparse run of NUL bytes.
void write_sparse(const fs::path& file, long long size) {
    ASSERT_EQ(::truncate(file.c_str(), size), 0) << std::strerror(errno);
}

TEST(BadInput, StatusFilesShowTheirLabelAtOnceAndNothingRaw) {
    const struct {
        const char* what;
        std::function<void(const TempDir&)> write;
        std::string label;  // code page 437; empty: no label
    } cases[] = {
        {"an unterminated quote runs to the end of the file",
         [](const TempDir& d) { d.write("status.dat", eight_lines + "\"Beta 2, rev"); },
         "Ed Beta 2, rev"},
        {"lone CRs end lines",
         [](const TempDir& d) { d.write("status.dat", "1\r2\r3\r4\r5\r6\r7\r8\r5\r"); }, "Ed 5"},
        {"a lone CR after the ninth item",
         [](const TempDir& d) { d.write("status.dat", eight_lines + "Gamma\rjunk\n"); },
         "Ed Gamma"},
        // Control bytes are glyphs on the screen: NUL a blank, ESC an arrow, BEL a dot.
        {"binary and NUL bytes in the ninth item",
         [](const TempDir& d) {
             d.write("status.dat", eight_lines + std::string("\x01\0\x1b[2J\x07ok\x7f", 10));
         },
         std::string("Ed \x01\0\x1b[2J\x07ok\x7f", 13)},
        {"byte 26 ends the file before the ninth item",
         [](const TempDir& d) { d.write("status.dat", "1\n2\n3\n4\n5\n6\n7\x1a\n8\n9\n"); }, ""},
        {"binary bytes before the ninth item",
         [](const TempDir& d) {
             d.write("status.dat",
                     std::string("\xff\xfe\0\0,\x80\x81\x1b\n", 10) + "3\n4\n5\n6\n7\n8\nDelta\n");
         },
         "Ed Delta"},
        // Nothing past the first MiB is read: a ninth item not ended by then gives no label.
        {"100 MB with no line end", write_huge_ninth_item, ""},
        {"eight items, then 8 GB of nothing",
         [](const TempDir& d) { write_sparse(d.write("status.dat", eight_lines), 8LL << 30); }, ""},
        {"nine items, then 8 GB of nothing",
         [](const TempDir& d) {
             write_sparse(d.write("status.dat", eight_lines + "Omega\n"), 8LL << 30);
         },
         "Ed Omega"},
        {"a link to a file without end",
         [](const TempDir& d) {
             fs::create_symlink("/proc/self/pagemap", d.path() / "status.dat");
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir package;
        c.write(package);
        PtyOptions options;
        options.columns = 40;
        options.cwd = package.str();
        PtySession session(bin_dir + "/tarnwick", options);
        // The whole screen comes in its first frame, the status row with it. However large
        // the file, the title reads a bounded part of it: a generous bound, far below what
        // reading it all takes.
        ASSERT_TRUE(session.wait_for_text("Press any key to continue.", 5s))
            << session.screen_text();
        EXPECT_EQ(session.row_text(25), status_row(c.label));
        EXPECT_EQ(session.term().bells(), 0) << "a BEL in the file reached the terminal";
        EXPECT_TRUE(session.term().contains("Version 1.00")) << "the screen was cleared";
    }
}

// ---- Names typed in the terminal ----

// The disk-command program over drive C: in a pseudo-terminal, 80 columns wide.
struct DiskSession {
    TempDir c;
    std::unique_ptr<PtySession> session;
    bool listing_in_its_colours = false;  // every cell of the last listing light grey on black

    void start() {
        PtyOptions options;
        options.cwd = c.str();
        session = std::make_unique<PtySession>(bin_dir + "/vorminex", options);
        ASSERT_TRUE(session->wait_for([&] { return menu_shown(*session); }));
    }
    // Types `text` into the field the program waits in, ending it with Enter.
    void field(const char* prompt, const std::string& text) {
        ASSERT_TRUE(session->wait_for_text(prompt)) << session->screen_text();
        session->send(text + "\r");
    }
    void answer_yes_twice() {
        ASSERT_TRUE(session->wait_for_text("correct")) << session->screen_text();
        session->send("y");
        ASSERT_TRUE(session->wait_for_text("Is disk drive ready")) << session->screen_text();
        session->send("y");
    }
    void erase(const std::string& typed) {
        session->send("e");
        field("File name:", typed);
        answer_yes_twice();
    }
    void rename(const std::string& old_typed, const std::string& new_typed) {
        session->send("r");
        field("Old file name:", old_typed);
        field("New file name:", new_typed);
        answer_yes_twice();
    }
    // Waits for the menu, or for an error report (which a key takes back to the menu);
    // returns the report, or "" when the menu came at once.
    std::string back_at_menu() {
        std::string report;
        EXPECT_TRUE(session->wait_for([&] {
            return menu_shown(*session) || session->term().contains("Press any key");
        })) << session->screen_text();
        if (!menu_shown(*session)) {
            report = session->row_text(2);
            report.erase(0, report.find_first_not_of(' '));  // the screen's margin
            session->send("k");
            EXPECT_TRUE(session->wait_for([&] { return menu_shown(*session); }));
        }
        return report;
    }
    // The listing of the current directory, as the terminal shows it.
    std::string listing() {
        session->send("d");
        field("Drive/Path", "");
        field("Search mask", "");
        EXPECT_TRUE(session->wait_for_text("Is disk drive ready"));
        session->send("y");
        EXPECT_TRUE(session->wait_for_text("Press any key to continue")) << session->screen_text();
        const std::string shown = session->screen_text();
        listing_in_its_colours = true;
        for (int row = 1; row <= session->term().rows(); ++row)
            for (int column = 1; column <= session->term().columns(); ++column)
                listing_in_its_colours = listing_in_its_colours &&
                                         session->cell(row, column).fg == 7 &&
                                         session->cell(row, column).bg == 0;
        session->send("k");
        EXPECT_TRUE(session->wait_for([&] { return menu_shown(*session); }));
        return shown;
    }
};

TEST(BadInput, TypedNamesAreCutToTheFieldAndKeepTheirLetters) {
    const std::string long_name(255, 'L');
    const struct {
        const char* what;
        std::string host;       // the file acted on, by its host name
        std::string typed_old;  // as the terminal sends it (UTF-8)
        std::string typed_new;  // empty: an erase
        std::string report;     // the error report; empty: straight back to the menu
        std::string after;      // the file's host name afterwards; empty: gone
    } cases[] = {
        // é is code page 437 byte 130, which a field does not take (128 to 160).
        {"é is left out of a new name", "plain.txt", "plain.txt", "café.txt", "", "caf.txt"},
        {"é cannot be typed, so such a file is not found", "résumé.txt", "résumé.txt", "",
         "File not found.", "résumé.txt"},
        {"ñ and ╬ make their UTF-8 host name", "plain.txt", "plain.txt", "señor╬.txt", "",
         "señor╬.txt"},
        {"ñ and ╬ find theirs, the case of A-Z ignored", "señor╬.txt", "señor╬.TXT", "", "", ""},
        {"255 letters keep the first 20 of a new name", "plain.txt", "plain.txt", long_name, "",
         std::string(20, 'L')},
        // The field keeps 25: the file of that name goes, the one of 255 stays.
        {"255 letters erase the file of the first 25", std::string(25, 'L'), long_name, "", "", ""},
        {"bytes that are no UTF-8 are dropped", "plain.txt",
         "pl\xff"
         "a\xc3in\x80.txt",
         "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DiskSession d;
        d.c.write(c.host, "the content");
        if (c.host != long_name) d.c.write(long_name, "the long one");
        ASSERT_NO_FATAL_FAILURE(d.start());
        if (c.typed_new.empty())
            d.erase(c.typed_old);
        else
            d.rename(c.typed_old, c.typed_new);
        EXPECT_EQ(d.back_at_menu(), c.report);
        if (c.after.empty()) {
            EXPECT_FALSE(d.c.exists(c.host)) << "not erased";
        } else {
            EXPECT_EQ(d.c.read(c.after), "the content");
            if (c.after != c.host) {
                EXPECT_FALSE(d.c.exists(c.host));
                EXPECT_NE(d.listing().find(c.after), std::string::npos)
                    << "the listing shows the new name as it was typed";
            }
        }
        EXPECT_EQ(d.c.read(long_name), "the long one") << "never named whole, never touched";
    }
}

// ---- Host names that have no code page 437 form ----

TEST(BadInput, NonUtf8HostNamesShowQuestionMarksNoEraseTakes) {
    DiskSession d;
    const std::vector<std::string> names = {"bad\xff.txt",    "bad\xfe.txt", "bad_.txt",
                                            "esc\x1b[31mred", "ctl\x01x",    "half\xc3",
                                            "bell\x07"};
    for (const auto& name : names)
        d.c.write(name, "content of " + name);
    ASSERT_NO_FATAL_FAILURE(d.start());
    const std::string listed = d.listing();
    // Each byte with no code page 437 form is one `?`; the escape and the BEL never reach
    // the terminal, so the listing stays in its colours and rings no bell.
    for (const char* shown : {"bad?.txt", "bad_.txt", "esc?[31mred", "ctl?x", "half?", "bell?"})
        EXPECT_NE(listed.find(shown), std::string::npos) << shown << "\n" << listed;
    EXPECT_TRUE(d.listing_in_its_colours);
    EXPECT_EQ(d.session->term().bells(), 0);
    EXPECT_NE(listed.find("bad?.txt", listed.find("bad?.txt") + 1), std::string::npos)
        << "both names that are not UTF-8 are listed";
    EXPECT_NE(listed.find("7 File(s)"), std::string::npos);

    // Typed back, a shown `?` is a wildcard, which erase refuses: neither of the two names
    // shown alike, nor bad_.txt, which the pattern would also match, can be hit.
    for (const char* shown : {"bad?.txt", "esc?[31mred", "ctl?x", "half?"}) {
        SCOPED_TRACE(shown);
        d.erase(shown);
        EXPECT_EQ(d.back_at_menu(), "Bad filename was used.");
    }
    EXPECT_TRUE(d.session->running());
    for (const auto& name : names)
        EXPECT_EQ(d.c.read(name), "content of " + name) << "lost: " << name;
}

// ---- Names at the host's limit of 255 bytes ----

TEST(BadInput, NamesAtTheHostLimitRenameOrRefuseLosingNothing) {
    const std::string box = "\xCE";  // ╬: one byte here, three on the host
    const struct {
        const char* what;
        std::string new_name;  // code page 437
        int error;             // 0: renamed
    } cases[] = {
        {"255 bytes", std::string(255, 'n'), 0},
        {"256 bytes", std::string(256, 'n'), 64},
        {"85 box glyphs are 255 bytes on the host", std::string(85, box[0]), 0},
        {"86 box glyphs are 258 bytes on the host", std::string(86, box[0]), 64},
        {"a NUL", std::string("a\0b", 3), 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir c_drive;
        c_drive.write("source.txt", "kept");
        console::Disk disk{console::DriveTable(c_drive.str())};
        int error = 0;
        try {
            disk.rename_file("source.txt", c.new_name);
        } catch (const console::DiskError& e) {
            error = e.number();
        }
        EXPECT_EQ(error, c.error);
        if (error == 0) {
            EXPECT_EQ(c_drive.read(console::cp437_to_utf8(c.new_name)), "kept");
            EXPECT_FALSE(c_drive.exists("source.txt"));
        } else {
            EXPECT_EQ(c_drive.read("source.txt"), "kept") << "nothing lost on a refusal";
        }
    }
}

}  // namespace
