// The format dialogue's terminal as the child sees it, each fact reported by a small
// script in the stand-in's place: its size, flow control, the keys a raw child gets
// while it does not read, its last words when it ends with them unread, its alternate
// screen, Ctrl+\ in the dialogue and after it, and the program's own colours once it is
// done.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "disk_menu.hpp"
#include "processes.hpp"
#include "program_flow.hpp"
#include "pty_session.hpp"
#include "scripted_dialogue.hpp"
#include "terminal/frame_writer.hpp"
#include "terminal/traits.hpp"
#include "terminal_check.hpp"

namespace {

using namespace testing_support;

constexpr const char* press_a_key = "Press any key to continue";

TEST(DialogueTerminal, SizedAsTheScreenWithoutFlowControl) {
    const ScriptedDialogue dialogue(
        "echo \"size $(stty size)\"\n"
        "for w in $(stty -a); do case $w in ixon|-ixon|ixoff|-ixoff) echo \"flow $w\";; esac; "
        "done\n"
        "exit 3");
    // However large the terminal, the child's is the 80-column screen's, 25 rows.
    const struct { int columns, rows; } sizes[] = {{80, 25}, {120, 40}, {81, 26}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
        PtySession session(dialogue.program(), dialogue.options(size.columns, size.rows));
        ASSERT_TRUE(start_format(session)) << session.screen_text();
        ASSERT_TRUE(session.wait_for_text(press_a_key) && session.settle())
            << session.screen_text();
        const int top = (size.rows - 25) / 2;
        const std::string left((size.columns - 80) / 2, ' ');
        EXPECT_EQ(session.row_text(top + 3), left + "size 25 80") << session.screen_text();
        EXPECT_EQ(session.row_text(top + 4), left + "flow -ixon") << session.screen_text();
        EXPECT_EQ(session.row_text(top + 5), left + "flow -ixoff") << session.screen_text();
    }
}

TEST(DialogueTerminal, ARawChildGetsEveryKeyTypedWhileItDidNotRead) {
    // Control keys that would be signals or flow control in a cooked terminal, a cursor
    // key, UTF-8, and more than a terminal takes in before its reader reads.
    static constexpr char controls[] = "\x03\x1c\x13\x11\x7f\r\n\x04\x1b[A\xC3\xA9";
    std::string keys(controls, sizeof controls - 1);
    for (int i = 0; keys.size() < 100000; ++i)
        keys += static_cast<char>('!' + i % 90);
    const ScriptedDialogue dialogue(
        "stty raw -echo\n"
        "echo ready\n"
        "wait_for go\n"
        "head -c " +
        std::to_string(keys.size()) +
        " >\"$HERE/got\"\n"
        "echo got-them\n"
        "exit 3");
    PtySession session(dialogue.program(), dialogue.options());
    ASSERT_TRUE(start_format(session)) << session.screen_text();
    ASSERT_TRUE(session.wait_for_text("ready")) << session.screen_text();
    // Typed until the program takes no more: the child's terminal is full, and the
    // program holds what it could not pass on yet. The rest follows once the child reads.
    std::size_t typed = 0;
    while (typed < keys.size()) {
        const std::size_t piece = std::min<std::size_t>(1024, keys.size() - typed);
        session.send(std::string_view(keys).substr(typed, piece));
        typed += piece;
        if (!session.settle(20ms, 1s)) break;
    }
    ASSERT_LT(typed, keys.size()) << "the child's terminal took every key";
    dialogue.go("go");
    session.send(std::string_view(keys).substr(typed));
    ASSERT_TRUE(session.wait_for_text("got-them", 20s)) << session.screen_text();
    EXPECT_EQ(printable(dialogue.dir().read("got")), printable(keys));
    EXPECT_TRUE(session.running());
}

TEST(DialogueTerminal, WhatTheChildWroteBeforeItEndedIsShown) {
    // The child writes its last lines and ends while the program is stopped, so they are
    // still unread when the program finds it gone.
    const ScriptedDialogue dialogue(
        "echo first\n"
        "wait_for go\n"
        "i=0; while [ $i -lt 30 ]; do echo \"line $i\"; i=$((i+1)); "
        "done\n"
        "printf 'the last line'\n"
        "exit 3");
    PtySession session(dialogue.program(), dialogue.options());
    ASSERT_TRUE(start_format(session)) << session.screen_text();
    ASSERT_TRUE(session.wait_for_text("first") && session.quiet()) << session.screen_text();
    const std::set<pid_t> shell = children(session.pid());
    ASSERT_EQ(shell.size(), 1u);
    ::kill(session.pid(), SIGSTOP);
    ASSERT_TRUE(session.wait_for([&] { return proc_stat(session.pid())->state == 'T'; }));
    dialogue.go("go");
    ASSERT_TRUE(session.wait_for([&] { return zombies(session.pid()) == shell; }, 10s));
    ::kill(session.pid(), SIGCONT);
    ASSERT_TRUE(session.wait_for_text(press_a_key) && session.settle()) << session.screen_text();
    EXPECT_EQ(session.row_text(24), "the last line") << session.screen_text();
    EXPECT_EQ(session.row_text(25), press_a_key) << session.screen_text();
}

TEST(DialogueTerminal, TheChildsAlternateScreenGivesBackWhatItPrintedBefore) {
    const ScriptedDialogue dialogue(
        "printf 'one\\ntwo'\n"
        "printf '\\033[?1049h\\033[2J\\033[Halt text'\n"
        "wait_for go\n"
        "printf '\\033[?1049l after alt\\n'\n"
        "exit 3");
    PtySession session(dialogue.program(), dialogue.options());
    ASSERT_TRUE(start_format(session)) << session.screen_text();
    ASSERT_TRUE(session.wait_for_text("alt text")) << session.screen_text();
    EXPECT_FALSE(session.term().contains("one")) << session.screen_text();
    dialogue.go("go");
    ASSERT_TRUE(session.wait_for_text(press_a_key) && session.settle()) << session.screen_text();
    EXPECT_EQ(session.row_text(3), "one") << session.screen_text();
    EXPECT_EQ(session.row_text(4), "two after alt") << session.screen_text();
    EXPECT_FALSE(session.term().contains("alt text")) << session.screen_text();
    // The child's switches never reached the terminal, which still shows the program's
    // own alternate screen.
    EXPECT_TRUE(session.term().alt_screen());
}

TEST(DialogueTerminal, CtrlBackslashEndsTheChildAloneThenTheProgram) {
    const ScriptedDialogue dialogue(
        "ulimit -c 0\n"  // ended by SIGQUIT, it leaves no core
        "echo ready\n"
        "exec sleep 1000");
    PtySession session(dialogue.program(), dialogue.options());
    ASSERT_TRUE(start_format(session)) << session.screen_text();
    ASSERT_TRUE(session.wait_for_text("ready") && session.settle()) << session.screen_text();
    session.send("\x1c");
    // Ended by SIGQUIT: a status that is not 0, so the dialogue waits for a key.
    ASSERT_TRUE(session.wait_for_text(press_a_key)) << session.screen_text();
    EXPECT_TRUE(session.running());
    session.send("k");
    ASSERT_TRUE(at_menu(session)) << session.screen_text();
    session.send("\x1c");
    EXPECT_EQ(session.wait_exit(), exited_with(128 + SIGQUIT));
    EXPECT_TRUE(same_modes(session.termios_before(), session.termios_now()));
}

TEST(DialogueTerminal, TheMenuKeepsItsColoursAfterAChildLeftOthersCurrent) {
    const ScriptedDialogue dialogue(
        "printf '\\033[1;31;43mred on brown, left so\\n'\n"
        "wait_for go");
    ProgramFlow flow;
    flow.run_diskcmd({});
    const console::TerminalTraits traits{true, false, true, true};  // xterm-256color, UTF-8
    console::FrameWriter writer(traits);
    writer.set_terminal_size(100, 30);
    PtySession session(dialogue.program(), dialogue.options(100, 30));
    ASSERT_TRUE(start_format(session)) << session.screen_text();
    // Seen running first: the menu from before the keys were read looks the same, and a
    // child slow to start leaves a quiet spell before it.
    ASSERT_TRUE(session.wait_for_text("red on brown")) << session.screen_text();
    dialogue.go("go");
    // The line ends well: straight back to the menu, which is all that shows.
    ASSERT_TRUE(session.wait_for([&] {
        return menu_shown(session) && !session.term().contains("red on brown");
    })) << session.screen_text();
    ASSERT_TRUE(session.settle());
    EXPECT_TRUE(terminal_shows(session.term(), flow.last_frame(), writer, traits));
}

}  // namespace
