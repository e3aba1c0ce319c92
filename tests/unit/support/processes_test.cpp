// The end-to-end tests find the program among its descendants by its executable. The
// program clones itself for a dialogue, and pids wrap: the clone may have the lower pid.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "processes.hpp"

namespace {

using namespace testing_support;

// The next pid the kernel hands out is the one after `pid`, unless it is taken.
bool next_pid_after(pid_t pid) {
    std::ofstream out("/proc/sys/kernel/ns_last_pid");
    out << pid;
    out.flush();
    return out.good();
}

TEST(Processes, TheProgramIsFoundNotTheCloneWithALowerPid) {
    if (::geteuid() != 0) GTEST_SKIP() << "choosing pids takes root";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_TRUE(next_pid_after(30000));
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        // The program: a clone of itself below it, then both wait to be looked at.
        ::close(ready[0]);
        next_pid_after(400);
        const pid_t clone = ::fork();
        if (clone == 0) {
            ::pause();
            ::_exit(0);
        }
        const pid_t both[2] = {::getpid(), clone};
        [[maybe_unused]] auto written = ::write(ready[1], both, sizeof both);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    pid_t both[2] = {0, 0};
    const bool told = ::read(ready[0], both, sizeof both) == sizeof both;
    ::close(ready[0]);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // As a test finds it: the program and what is below it.
    std::set<pid_t> pids = descendants(program);
    pids.insert(program);
    const std::optional<pid_t> found = running(pids, self);
    ::kill(both[1], SIGKILL);
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    ASSERT_TRUE(told);
    if (both[1] > both[0]) GTEST_SKIP() << "another process took the pids asked for";
    EXPECT_EQ(found, program);
}

}  // namespace
