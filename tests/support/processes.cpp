// See processes.hpp.
#include "processes.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

namespace testing_support {

using namespace std::chrono_literals;

// Reads process facts from /proc, one stat file at a time, and builds the rest on that: scans of
// the numbered directories collect children and descendants, and the state letter tells whether a
// process has ended. Each call takes a fresh look, so a process may vanish between two reads; that
// shows as nullopt, which the callers treat as gone or pass over.
std::optional<ProcStat> proc_stat(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    // The command name is in parentheses and may hold blanks; fields follow the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    // Skips the ')' and the blank, so reading starts at field 3, the state. Field 11 is then
    // child_faults, and 14 and 15 are the user and system times.
    std::istringstream fields(line.substr(close + 2));
    ProcStat st;
    std::string skip;
    long utime = 0, stime = 0;
    fields >> st.state >> st.parent;
    for (int field = 5; field <= 10; ++field)
        fields >> skip;
    fields >> st.child_faults;
    for (int field = 12; field <= 13; ++field)
        fields >> skip;
    fields >> utime >> stime;
    st.cpu_ticks = utime + stime;
    return st;
}

// Repeats the scan until a pass adds nothing, as a child may be listed before its parent. With
// root 10, 20 under 10 and 30 under 20, an order of 30, 20 finds 20 in the first pass, 30 in the
// second, and stops after the third.
std::set<pid_t> descendants(pid_t root) {
    std::set<pid_t> found;
    bool grew = true;
    while (grew) {
        grew = false;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            const pid_t pid = std::stoi(name);
            const auto st = proc_stat(pid);
            if (!st || st->state == 'Z' || found.contains(pid)) continue;
            if (st->parent == root || found.contains(st->parent)) {
                found.insert(pid);
                grew = true;
            }
        }
    }
    return found;
}

std::optional<pid_t> running(const std::set<pid_t>& pids, const std::string& program) {
    std::set<pid_t> matching;
    for (pid_t pid : pids) {
        std::error_code ignored;
        const auto exe =
            std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ignored);
        // A link that cannot be read gives an empty path, which does not match the program.
        if (exe == std::filesystem::path(program)) matching.insert(pid);
    }
    // A process the program cloned runs the same executable until it execs; pids wrap, so
    // the lowest is not always the program's.
    for (pid_t pid : matching) {
        const auto st = proc_stat(pid);
        // Picks a match whose parent is not a match: if 300 cloned 12 and both run the program, 12
        // is passed over and 300 returned.
        if (st && !matching.contains(st->parent)) return pid;
    }
    return std::nullopt;
}

bool gone(pid_t pid) {
    const auto st = proc_stat(pid);
    return !st || st->state == 'Z' || st->state == 'X';
}

bool gone_within(pid_t pid, std::chrono::milliseconds limit) {
    const auto start = std::chrono::steady_clock::now();
    while (!gone(pid) && std::chrono::steady_clock::now() - start < limit)
        std::this_thread::sleep_for(5ms);
    // Asked once more, so a process that ended during the last sleep still counts.
    return gone(pid);
}

std::set<pid_t> children(pid_t parent) {
    std::set<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        const auto st = proc_stat(pid);
        if (st && st->parent == parent) found.insert(pid);
    }
    return found;
}

std::set<pid_t> zombies(pid_t parent) {
    std::set<pid_t> found;
    for (pid_t pid : children(parent)) {
        // State is read anew here, so a child reaped since the scan is left out.
        const auto st = proc_stat(pid);
        if (st && st->state == 'Z') found.insert(pid);
    }
    return found;
}

}  // namespace testing_support
