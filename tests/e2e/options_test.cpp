// The options every program answers before it takes a terminal: --help and --version on
// standard output, anything else a one-line usage on standard error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pty_session.hpp"

namespace {

using testing_support::exited_with;
using testing_support::PlainRun;
using testing_support::PtyOptions;
using testing_support::PtySession;
using testing_support::run_without_terminal;

struct Program {
    const char* name;
    std::vector<std::string> help_says;
};

const std::vector<Program> programs = {
    {"tarnwick", {"title program", "any key", "TARNWICK_DRIVE_X", "TERM", "LANG", "128+n", "130"}},
    {"vorminex",
     {"disk commands", "F format, E erase, R rename, D directory, Q quit", "Esc",
      "TARNWICK_DRIVE_X", "TERM", "LC_ALL", "128+n", "130"}},
    {"menu", {"systems menu", "T the title program", "X back to the shell", "TERM", "130"}},
    {"format", {"format X:", "A bare Enter formats", "TARNWICK_DRIVE_X", "Exit status"}},
};

std::string path_of(const Program& p) {
    return std::string(TARNWICK_BIN_DIR "/") + p.name;
}

TEST(Options, VersionAndHelpOnStandardOutputWithoutATerminal) {
    for (const Program& p : programs) {
        SCOPED_TRACE(p.name);
        const PlainRun version = run_without_terminal(path_of(p), {"--version"});
        EXPECT_EQ(version.status, exited_with(0));
        EXPECT_EQ(version.standard_output, std::string(p.name) + " 1.00\n");
        EXPECT_EQ(version.standard_error, "");

        const PlainRun help = run_without_terminal(path_of(p), {"--help"});
        EXPECT_EQ(help.status, exited_with(0));
        EXPECT_EQ(help.standard_error, "");
        for (const std::string& part : p.help_says)
            EXPECT_NE(help.standard_output.find(part), std::string::npos) << part << " in:\n"
                                                                          << help.standard_output;
    }
}

TEST(Options, AnyOtherArgumentIsAOneLineUsageWithStatus2) {
    const std::vector<std::vector<std::string>> wrong = {
        {"-h"}, {"--hel"}, {"extra"}, {"--help", "--version"}, {"--version", "x"}, {""}};
    for (const Program& p : programs) {
        for (const auto& args : wrong) {
            SCOPED_TRACE(std::string(p.name) + " " + (args[0].empty() ? "''" : args[0]));
            const PlainRun run = run_without_terminal(path_of(p), args);
            EXPECT_EQ(run.status, exited_with(2));
            EXPECT_EQ(run.standard_output, "");
            EXPECT_TRUE(run.standard_error.starts_with("usage: ")) << run.standard_error;
            EXPECT_EQ(run.standard_error.find('\n'), run.standard_error.size() - 1)
                << run.standard_error;
        }
    }
}

TEST(Options, HelpInATerminalLeavesTheTerminalAlone) {
    for (const char* name : {"tarnwick", "vorminex", "menu"}) {
        SCOPED_TRACE(name);
        PtyOptions options;
        options.args = {"--help"};
        PtySession session(std::string(TARNWICK_BIN_DIR "/") + name, options);
        EXPECT_EQ(session.wait_exit(), exited_with(0));
        EXPECT_EQ(session.output().find('\x1b'), std::string::npos) << session.output();
        EXPECT_TRUE(testing_support::same_modes(session.termios_before(), session.termios_now()));
        EXPECT_TRUE(session.term().contains("130    Ctrl+C")) << session.screen_text();
    }
}

}  // namespace
