// The tools' steps as the disk services run them: a single step started directly, several
// through the process that outlives the program; what each reports when a step fails,
// when a program cannot start, and what reaches a step (its output, descriptor 3, no
// other descriptor of the program's).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "sys/tool_steps.hpp"
#include "temp_dir.hpp"

namespace {

using testing_support::TempDir;

struct Case {
    const char* name;
    std::vector<std::vector<std::string>> steps;  // each: a script for /bin/sh -c
    int start_errno;
    std::size_t succeeded;
    int status;
    const char* output;
    friend void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
};

class ToolSteps : public testing::TestWithParam<Case> {};

TEST_P(ToolSteps, ReportWhatRan) {
    const Case& c = GetParam();
    console::ProgramRequest request;
    for (const auto& script : c.steps)
        request.steps.push_back({"sh", {"-c", script[0]}});
    request.search_path = "/usr/bin:/bin";
    request.env = {"PATH=/usr/bin:/bin"};
    const console::ProgramRun run = console::run_tool_steps(request);
    EXPECT_EQ(run.start_errno, c.start_errno);
    EXPECT_EQ(run.succeeded, c.succeeded);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.output, c.output);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ToolSteps,
    testing::Values(Case{"OneStep", {{"echo one"}}, 0, 1, 0, "one\n"},
                    Case{"OneFails", {{"echo one; exit 3"}}, 0, 0, 3, "one\n"},
                    Case{"TwoSteps", {{"echo one"}, {"echo two"}}, 0, 2, 0, "one\ntwo\n"},
                    Case{"FirstFailsSecondNeverRuns", {{"exit 4"}, {"echo two"}}, 0, 0, 4, ""},
                    Case{"SecondFails", {{"echo one"}, {"exit 5"}}, 0, 1, 5, "one\n"},
                    Case{"KilledIsMinusOne", {{"kill -9 $$"}}, 0, 0, -1, ""}),
    [](const auto& c) { return std::string(c.param.name); });

// A program found on the path that the kernel will not start: the exec's errno comes
// back, whether the step runs alone or among others.
TEST(ToolStepsStart, AProgramThatCannotStartSaysWhy) {
    TempDir dir;
    const auto bad = dir.write("bad",
                               "\x7f"
                               "ELF not really");
    ::chmod(bad.c_str(), 0755);
    for (std::size_t steps : {1u, 2u}) {
        console::ProgramRequest request;
        request.steps.assign(steps, {"bad", {}});
        request.search_path = dir.str();
        const console::ProgramRun run = console::run_tool_steps(request);
        EXPECT_EQ(run.start_errno, ENOEXEC) << steps << " steps";
        EXPECT_EQ(run.succeeded, 0u);
        EXPECT_FALSE(run.ok());
    }
    console::ProgramRequest missing;
    missing.steps = {{"no-such-tool-here", {}}};
    missing.search_path = dir.str();
    EXPECT_EQ(console::run_tool_steps(missing).start_errno, ENOENT);
}

// Descriptor 3 is the one given, and none other of this program's reaches the step.
TEST(ToolStepsStart, OnlyTheGivenDescriptorsReachAStep) {
    TempDir dir;
    const auto file = dir.write("given", "through descriptor three");
    const int given = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const int kept = ::open("/dev/null", O_RDONLY);  // not close-on-exec
    ASSERT_GE(given, 0);
    ASSERT_GE(kept, 0);
    console::ProgramRequest request;
    request.steps = {{"sh", {"-c", "cat <&3; ls /proc/self/fd | sort -n | tr '\\n' ' '"}}};
    request.search_path = "/usr/bin:/bin";
    request.env = {"PATH=/usr/bin:/bin"};
    request.fd3 = given;
    const console::ProgramRun run = console::run_tool_steps(request);
    ::close(given);
    ::close(kept);
    EXPECT_TRUE(run.ok()) << run.errors;
    // 0 to 3, and the descriptor ls itself opens to read the folder.
    EXPECT_EQ(run.output, "through descriptor three0 1 2 3 4 ");
}

}  // namespace
