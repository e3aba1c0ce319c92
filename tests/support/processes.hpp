// What /proc tells a test about processes: their state, what they started, which program
// they run, and whether they have gone.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>

namespace testing_support {

struct ProcStat {
    char state = '?';  // R, S, T (stopped), Z (zombie) ...
    pid_t parent = 0;
    long cpu_ticks = 0;     // user and system time
    long child_faults = 0;  // minor page faults of the children it has waited for
};

std::optional<ProcStat> proc_stat(pid_t pid);

// Every live descendant of `root`.
std::set<pid_t> descendants(pid_t root);

// The pid among `pids` that runs the executable `program` (a path); of a process and
// what it cloned, the process.
std::optional<pid_t> running(const std::set<pid_t>& pids, const std::string& program);

// Gone: no such process, or a zombie.
bool gone(pid_t pid);
// Waits up to `limit` (a margin for a loaded machine) for `pid` to be gone.
bool gone_within(pid_t pid, std::chrono::milliseconds limit);

// The processes whose parent is `parent`, zombies included.
std::set<pid_t> children(pid_t parent);
// Those of them that have ended and not been waited for.
std::set<pid_t> zombies(pid_t parent);

}  // namespace testing_support
