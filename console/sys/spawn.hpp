// Starting a program in a child process, the one way every child of the programs is
// started (the tools' steps, the shell on its pseudo-terminal, the pictures' stand-in):
// fork with every signal held, so no handler of this program runs in the child; in the
// child a step of the caller's (a new session, its terminal), the default signal
// actions, nothing held, the descriptors put in place, the rest closed, then execve; the
// errno of a failure comes back over a close-on-exec pipe, so the caller knows whether
// the program started. Who waits for the child is the caller's.
#pragma once

#include <sys/types.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "sys/fd.hpp"

namespace console {

// What the child does before its program replaces it, in the child: only async-signal-safe
// calls. 0 to go on, or the errno that says why the program was not started.
using BeforeExec = std::function<int()>;

class ExecPlan;
// The child's half of spawn, for a child that was not forked by it (the first process of
// a namespace starts the shell so): `before`, then the program; the errno of a failure up
// `report`, and status 127. Never returns.
[[noreturn]] void exec_in_child(const ExecPlan& plan, int report, const BeforeExec& before = {});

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
    friend void exec_in_child(const ExecPlan&, int, const BeforeExec&);
    std::string path_;
    std::vector<std::string> strings_;
    std::vector<char*> argv_;
    std::vector<char*> envp_;
};

// Both ends of a pipe, each closed on exec and when it goes.
struct Pipe {
    UniqueFd read;
    UniqueFd write;
};
// 0, or the errno of pipe2.
int make_pipe(Pipe& pipe);

struct Spawned {
    pid_t pid = -1;   // the child, still to be waited for; -1 when there is none
    int failure = 0;  // 0 once the program runs; else the errno of the pipe, the fork, the
                      // step before the exec or the exec itself
};

// In the parent of a child started with `report` (the write end already closed here):
// 0 once the pipe ended with the exec, or the errno the child sent.
int child_failure(Pipe& report);

// Starts `plan` in a child, `before` first. Returns once the program runs or has failed
// to start (the child then ends with status 127; `pid` is still to be waited for).
Spawned spawn(const ExecPlan& plan, const BeforeExec& before = {});

// fork(), with every signal held in both until the parent has it back: the child
// returns 0 with them still held. For a child that runs code of this program's rather
// than a program (spawn starts programs).
pid_t fork_held();

// Only the errno up `report`, as the child ends with status 127.
[[noreturn]] void fail_in_child(int report, int failure);

}  // namespace console
