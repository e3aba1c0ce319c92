// The stand-in systems menu on the virtual backend: its screen, its three keys, keys it
// ignores, and a program that cannot be started, which must never trap the user.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "program_flow.hpp"
#include "systems_menu.hpp"

namespace {

using namespace testing_support;

// Each test builds a fresh flow, puts programs on its drive C, then calls run(), which queues the
// keys and turns the way the menu stops into one End value. The programs and the exec failure must
// be set up before run(), because the menu runs to its end inside that call. What happened is read
// afterwards from the frames, hand-overs and beeps that the backend kept.
struct MenuFlow : ProgramFlow {
    enum class End { script_ended, handed_over, returned };
    End run(const std::vector<Key>& script) {
        backend.type(script);
        try {
            stand_ins::systems_menu(con);
        } catch (const console::ScriptEnded&) {
            return End::script_ended;
        } catch (const console::HandedOver&) {
            return End::handed_over;
        }
        return End::returned;
    }
    // Mode 0755 gives the file its execute permission, which a freshly written file would normally
    // lack. The method can be const because it changes the drive on disk and not the flow itself.
    void program(const std::string& name) const {
        ::chmod(drive_c.write(name, "#!/bin/sh\n").c_str(), 0755);
    }
};

// Twenty-four line ends join 25 rows: the last text is on row 14, and the ten line ends that
// follow it leave rows 15 to 25 blank.
const char* const menu_screen =
    " ╔════════════════════════════════════╗\n"
    " ║                                    ║\n"
    " ║           Systems Menu             ║\n"
    " ║                                    ║\n"
    " ╚════════════════════════════════════╝\n"
    "\n"
    "       Choose a program\n"
    "\n"
    "\n"
    "       T  - Title screen\n"
    "\n"
    "       D  - Disk commands\n"
    "\n"
    "       X  - Exit to the host shell\n"
    "\n\n\n\n\n\n\n\n\n\n";

TEST(SystemsMenu, ScreenCellExact) {
    MenuFlow flow;
    // With no keys to read, the menu gets no further than its first prompt, so the last frame is
    // the untouched menu.
    flow.run({});
    const console::Screen& s = flow.last_frame();
    EXPECT_EQ(s.width(), 40);
    EXPECT_EQ(console::screen_text(s), menu_screen);
    EXPECT_EQ(s.border(), 0);
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 40; ++c) {
            const console::Cell& cell = s.cell(r, c);
            ASSERT_EQ(cell.bg, 0) << r << "," << c;
            // A blank shows no foreground, so only its background is checked. Visible glyphs must
            // be 14 in the box on rows 1 to 5 and 7 below it.
            if (cell.glyph != ' ') {
                ASSERT_EQ(cell.fg, r <= 5 ? 14 : 7) << r << "," << c;
            }
        }
}

TEST(SystemsMenu, KeysInEitherCase) {
    const struct {
        Key key;
        MenuFlow::End end;
        const char* program;  // handed over to, or ""
    } cases[] = {
        {"t", MenuFlow::End::handed_over, "tarnwick.exe"},
        {"T", MenuFlow::End::handed_over, "tarnwick.exe"},
        {"d", MenuFlow::End::handed_over, "vorminex.exe"},
        {"D", MenuFlow::End::handed_over, "vorminex.exe"},
        {"x", MenuFlow::End::returned, ""},
        {"X", MenuFlow::End::returned, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        MenuFlow flow;
        // Both programs are present for every key, so a key tied to the wrong one shows up as a
        // wrong path, not as a failed start.
        flow.program("tarnwick.exe");
        flow.program("vorminex.exe");
        EXPECT_EQ(flow.run({c.key}), c.end);
        // Comparing the whole list also catches a second hand-over; for "x" the empty program name
        // gives an empty list.
        const std::vector<std::string> expected =
            *c.program ? std::vector<std::string>{flow.drive_c.str() + "/" + c.program}
                       : std::vector<std::string>{};
        EXPECT_EQ(flow.backend.hand_overs(), expected);
    }
}

TEST(SystemsMenu, OtherKeysAreIgnored) {
    MenuFlow flow;
    flow.program("tarnwick.exe");
    // "4" and "$" fold to "T" and "D", which are not folded keys: nothing starts.
    EXPECT_EQ(flow.run({enter, escape, f1, up, "q", "1", "4", "$", " ", "\x94"}),
              MenuFlow::End::script_ended);
    // Every recorded frame is compared, not just the last, so a message shown briefly after one
    // ignored key would also fail.
    for (const auto& frame : flow.backend.frames())
        EXPECT_EQ(console::screen_text(frame), menu_screen);
    EXPECT_TRUE(flow.backend.hand_overs().empty());
}

TEST(SystemsMenu, ProgramThatCannotStartIsReported) {
    const struct {
        const char* name;
        bool present;
        int exec_failure;
        Key key;
        const char* message;
    } cases[] = {
        {"missing title program", false, 0, "t", "Cannot start TARNWICK.EXE: error 53"},
        {"missing disk program", false, 0, "D", "Cannot start VORMINEX.EXE: error 53"},
        {"exec refused", true, 70, "t", "Cannot start TARNWICK.EXE: error 70"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MenuFlow flow;
        // Only the exec case has its file, so it gets past the lookup and reports 70; the other
        // two report 53 because theirs is absent.
        if (c.present) flow.program("tarnwick.exe");
        flow.backend.fail_exec(c.exec_failure);
        // The closing "x" shows that the menu still takes keys after the failure.
        EXPECT_EQ(flow.run({c.key, "x"}), MenuFlow::End::returned);
        const console::Screen& s = flow.frame_showing(c.message);
        // The message may use row 18 but must leave rows 1 to 17 as they were on the first frame.
        EXPECT_EQ(rows_text(s, 1, 17), rows_text(flow.frame(0), 1, 17));
        EXPECT_EQ(console::row_utf8(s, 18), std::string("  ") + c.message);
        EXPECT_EQ(s.cell(18, 3).fg, 14);
        EXPECT_EQ(flow.backend.beeps(), 1);
    }
}

TEST(SystemsMenu, AfterAFailureTheOtherProgramStillStarts) {
    MenuFlow flow;
    flow.program("vorminex.exe");
    EXPECT_EQ(flow.run({"t", "d"}), MenuFlow::End::handed_over);
    // The failed "t" leaves no entry; only the program that did start is listed.
    EXPECT_EQ(flow.backend.hand_overs(),
              std::vector<std::string>{flow.drive_c.str() + "/vorminex.exe"});
}

}  // namespace
