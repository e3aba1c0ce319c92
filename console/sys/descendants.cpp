// See descendants.hpp. No allocation, no stdio: paths and numbers are built by hand.
#include "sys/descendants.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace console {
namespace {

constexpr int most_processes = 1024;

// Appends the decimal digits of `n` at `at`; returns the end.
char* put_number(char* at, long n) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (count > 0)
        *at++ = digits[--count];
    return at;
}

char* put_text(char* at, const char* text) {
    while (*text != '\0')
        *at++ = *text++;
    return at;
}

// Reads the small /proc file /proc/<pid>/<rest> (pid 0: "self") into `buffer`; its length,
// or -1.
int read_proc(pid_t pid, const char* rest, pid_t task, char* buffer, int room) {
    char path[96];
    char* at = put_text(path, "/proc/");
    at = pid > 0 ? put_number(at, pid) : put_text(at, "self");
    at = put_text(at, "/");
    if (task > 0) {
        at = put_text(at, "task/");
        at = put_number(at, task);
        at = put_text(at, "/");
    }
    at = put_text(at, rest);
    *at = '\0';
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    int length = 0;
    while (length < room) {
        const ssize_t n = ::read(fd, buffer + length, static_cast<std::size_t>(room - length));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        length += static_cast<int>(n);
    }
    ::close(fd);
    return length;
}

bool is_zombie(pid_t pid) {
    char stat[512];
    const int length = read_proc(pid, "stat", 0, stat, sizeof stat);
    if (length <= 0) return true;  // gone already
    // The state follows the command name's closing parenthesis and a blank.
    int close = -1;
    for (int i = 0; i < length; ++i)
        if (stat[i] == ')') close = i;
    return close < 0 || close + 2 >= length || stat[close + 2] == 'Z' || stat[close + 2] == 'X';
}

// The children of `pid` (its main thread's) onto `out` from `count`; the new count.
int add_children(pid_t pid, pid_t* out, int count, int room) {
    char list[4096];
    const int length = read_proc(pid, "children", pid, list, sizeof list);
    long n = -1;
    for (int i = 0; i <= length && count < room; ++i) {
        const char c = i < length ? list[i] : ' ';
        if (c >= '0' && c <= '9') {
            n = (n < 0 ? 0 : n * 10) + (c - '0');
        } else if (n >= 0) {
            out[count++] = static_cast<pid_t>(n);
            n = -1;
        }
    }
    return count;
}

void reap() {
    int status = 0;
    while (::waitpid(-1, &status, WNOHANG) > 0) {
    }
}

void signal_all(pid_t group, const pid_t* pids, int count, int signal) {
    if (group > 0) ::kill(-group, signal);
    for (int i = 0; i < count; ++i)
        ::kill(pids[i], signal);
}

}  // namespace

int live_descendants(pid_t* out, int room) {
    pid_t all[most_processes];
    int count = add_children(::getpid(), all, 0, most_processes);
    for (int i = 0; i < count; ++i)
        count = add_children(all[i], all, count, most_processes);
    int live = 0;
    for (int i = 0; i < count && live < room; ++i)
        if (!is_zombie(all[i])) out[live++] = all[i];
    return live;
}

void end_descendants(pid_t group, int grace_ms) {
    pid_t pids[most_processes];
    int count = live_descendants(pids, most_processes);
    signal_all(group, pids, count, SIGHUP);
    signal_all(group, pids, count, SIGCONT);
    for (int waited = 0; waited < grace_ms; waited += 10) {
        reap();
        if (live_descendants(pids, most_processes) == 0) break;
        ::poll(nullptr, 0, 10);
    }
    // Whatever is left, and whatever starts meanwhile, round by round.
    for (int round = 0; round < 200; ++round) {
        reap();
        count = live_descendants(pids, most_processes);
        if (count == 0 && (group <= 0 || ::kill(-group, 0) != 0)) return;
        signal_all(group, pids, count, SIGKILL);
        ::poll(nullptr, 0, round == 0 ? 0 : 5);
    }
}

}  // namespace console
