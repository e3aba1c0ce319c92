// See program_start.hpp.
#include "program_start.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

// Prepares what a child process is started with and decodes how it ended. The environment and the
// pointer arrays allocate memory, so they are to be built before a fork, while reset_signals is
// for the child after it. The arrays point into the caller's strings and hold no copies.
extern char** environ;

namespace testing_support {

std::string to_string(const ExitStatus& status) {
    if (status.exited) return "exit status " + std::to_string(status.code);
    return "killed by signal " + std::to_string(status.signal) + " (" + ::strsignal(status.signal) +
           ")";
}

ExitStatus decode_status(int raw) {
    if (WIFEXITED(raw)) return exited_with(WEXITSTATUS(raw));
    return killed_by(WTERMSIG(raw));
}

std::vector<std::string> make_environment(const EnvChanges& changes, bool inherit) {
    EnvChanges all = {{"TERM", "xterm-256color"},
                      {"LANG", "C.UTF-8"},
                      {"LC_ALL", std::nullopt},
                      {"LC_CTYPE", std::nullopt}};
    // The caller's changes come last, so a TERM given there replaces the default one.
    all.insert(all.end(), changes.begin(), changes.end());
    std::vector<std::string> env;
    for (char** e = environ; inherit && *e != nullptr; ++e)
        env.emplace_back(*e);
    for (const auto& [name, value] : all) {
        const std::string prefix = name + "=";
        // The "=" in the prefix keeps LANGUAGE in place when LANG is replaced.
        std::erase_if(env, [&](const std::string& v) { return v.starts_with(prefix); });
        if (value) env.push_back(prefix + *value);
    }
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

int high_fd(int fd) {
    // A negative descriptor passes through, so a caller can wrap an open call and test the result
    // once.
    if (fd < 0 || fd > 2) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

void reset_signals() {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // The kernel refuses this for SIGKILL and SIGSTOP, which does no harm as they are always at
    // their default.
    for (int sig = 1; sig < NSIG; ++sig)
        ::signal(sig, SIG_DFL);
}

}  // namespace testing_support
