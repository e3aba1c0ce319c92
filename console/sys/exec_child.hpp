// Starting a program in a child process, the one way every child of the programs is
// started (the tools' steps, the shell on its pseudo-terminal, the pictures' stand-in):
// fork with every signal held, so no handler of this program runs in the child; in the
// child the default signal actions, nothing held, the descriptors put in place, the rest
// closed, then execve; the errno of a failure comes back over a close-on-exec pipe, so
// the parent knows whether the program started.
#pragma once

#include <sys/types.h>

#include <array>
#include <string>
#include <vector>

#include "sys/fd.hpp"

namespace console {

class ExecPlan;
// In a child from fork_held, after whatever it does first (a new session, its terminal):
// only async-signal-safe calls. Never returns: the program runs, or the errno goes up
// `report` and the child ends with status 127.
[[noreturn]] void exec_in_child(const ExecPlan& plan, int report);

// A program and what it is started with. The strings are kept here so that the child
// needs no allocation.
class ExecPlan {
  public:
    ExecPlan(std::string path, const std::vector<std::string>& argv,
             const std::vector<std::string>& env);
    ExecPlan(const ExecPlan&) = delete;
    ExecPlan& operator=(const ExecPlan&) = delete;

    // The descriptors that become 0, 1, 2 and 3 in the child; -1 for 3 leaves it closed.
    std::array<int, 4> fds = {-1, -1, -1, -1};
    // One more descriptor the program keeps under its own number, or -1.
    int keep_fd = -1;
    // A reader that has gone must not end a tool in the middle of a write.
    bool ignore_sigpipe = false;

    const std::string& path() const { return path_; }

  private:
    friend void exec_in_child(const ExecPlan&, int);
    std::string path_;
    std::vector<std::string> strings_;
    std::vector<char*> argv_;
    std::vector<char*> envp_;
};

// The pipe over which a child says why its program did not start.
struct ExecReport {
    UniqueFd read;
    UniqueFd write;
};
// 0, or the errno of the pipe.
int open_exec_report(ExecReport& report);

// fork(), with every signal held in both until the parent has it back: the child
// returns 0 with them still held, for exec_in_child, which lets them go.
pid_t fork_held();

// Only the errno as the child ends with status 127.
[[noreturn]] void fail_in_child(int report, int failure);

// In the parent, once it has closed its copy of the write end: 0 when the program
// started, or the errno the child sent.
int exec_result(ExecReport& report);

}  // namespace console
