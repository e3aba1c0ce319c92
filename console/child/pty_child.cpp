// See pty_child.hpp.
#include "child/pty_child.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sched.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "sys/spawn.hpp"

namespace console {

namespace {

// What the first process of the namespace and the shell's start need, copied into the
// clone with the rest of the memory.
struct Start {
    const ExecPlan* plan;
    int slave;
    int report;     // the shell's exec report, write end
    int maps_read;  // closed by this program once the user namespace's maps are written
    int maps_write;
    // Closed by this program once it has found the shell's pid: until then the shell stays
    // unreaped, and so findable, however soon it ends.
    int found_read;
    int found_write;
    bool mapped;
};

// Closes every descriptor from 3 on but those in `keep` (-1: none). Async-signal-safe.
void close_all_but(std::array<int, 4> keep) {
    std::sort(keep.begin(), keep.end());
    unsigned from = 3;
    for (const int fd : keep) {
        if (fd < 0 || static_cast<unsigned>(fd) < from) continue;
        if (static_cast<unsigned>(fd) > from) ::close_range(from, static_cast<unsigned>(fd) - 1, 0);
        from = static_cast<unsigned>(fd) + 1;
    }
    ::close_range(from, ~0U, 0);
}

// In the shell's child, before the shell: a session of its own on its terminal.
int take_terminal(int slave) {
    if (::setsid() < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0) return errno;
    return 0;
}

// The first process of a PID namespace of its own: it starts the shell, reaps what is
// orphaned inside, and ends with the shell's status, at which the kernel ends everything
// still in the namespace; it dies with this program (SIGKILL, even this program's own),
// and takes the namespace with it. Every signal stays held: only SIGKILL ends it.
int first_process(void* argument) {
    const Start& start = *static_cast<const Start*>(argument);
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) ::_exit(127);
    // Its own copies of the write ends would keep the ends of the pipes from coming.
    ::close(start.found_write);
    if (start.mapped) {
        ::close(start.maps_write);
        char byte;
        while (::read(start.maps_read, &byte, 1) < 0 && errno == EINTR) {
        }
    }
    // Out of the program's process group, so the real terminal's signals pass it by, and
    // nothing of it on the real terminal: whatever it or the shell before its exec might
    // say goes nowhere. Of the program's descriptors it keeps only what the shell needs,
    // and once the shell runs, none.
    ::setpgid(0, 0);
    const int nowhere = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd = 0; fd <= 2 && nowhere >= 0; ++fd)
        ::dup2(nowhere, fd);
    close_all_but({start.slave, start.report, start.plan->keep_fd, start.found_read});
    const Spawned shell = spawn(*start.plan, [&] { return take_terminal(start.slave); });
    // This program learns of the shell's start from here: a failure, or the report's end.
    if (shell.failure != 0) {
        if (shell.pid > 0) ::waitpid(shell.pid, nullptr, 0);
        fail_in_child(start.report, shell.failure);
    }
    close_all_but({start.found_read, -1, -1, -1});
    char byte;
    while (::read(start.found_read, &byte, 1) < 0 && errno == EINTR) {
    }
    close_all_but({-1, -1, -1, -1});
    int status = 0;
    for (;;) {
        int one = 0;
        const pid_t done = ::waitpid(-1, &one, 0);
        if (done == shell.pid) {
            status = one;
            break;
        }
        if (done < 0 && errno != EINTR) break;
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

bool write_file(const char* path, const std::string& text) {
    UniqueFd fd(::open(path, O_WRONLY | O_CLOEXEC));
    return fd && ::write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Maps this program's user and group to themselves inside the new user namespace, so the
// dialogue runs as the user it is.
bool write_maps(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid) + "/";
    return write_file((proc + "uid_map").c_str(),
                      std::to_string(::getuid()) + " " + std::to_string(::getuid()) + " 1\n") &&
           write_file((proc + "setgroups").c_str(), "deny") &&
           write_file((proc + "gid_map").c_str(),
                      std::to_string(::getgid()) + " " + std::to_string(::getgid()) + " 1\n");
}

// The shell's pid as this program sees it: the only child of the first process.
pid_t shell_of(pid_t first) {
    char list[64] = {};
    const std::string path =
        "/proc/" + std::to_string(first) + "/task/" + std::to_string(first) + "/children";
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd || ::read(fd.get(), list, sizeof list - 1) <= 0) return -1;
    return static_cast<pid_t>(std::strtol(list, nullptr, 10));
}

// Starts the first process in a PID namespace of its own (in a user namespace too where
// this program has no right to make one alone); -1 with errno where the kernel refuses.
pid_t start_in_namespace(Start& start, UniqueFd& maps_write) {
    // The clone's stack; its memory is the clone's own copy. After the rest of the zeroed
    // data, as the crash handlers' stack (guard.cpp).
    [[gnu::section(".lbss.clone_stack")]] static std::array<char, 64 * 1024> stack;
    sigset_t all, before;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, &before);
    start.mapped = false;
    pid_t pid = ::clone(first_process, stack.data() + stack.size(), CLONE_NEWPID | SIGCHLD, &start);
    if (pid < 0 && errno == EPERM) {
        start.mapped = true;
        pid = ::clone(first_process, stack.data() + stack.size(),
                      CLONE_NEWUSER | CLONE_NEWPID | SIGCHLD, &start);
    }
    const int failure = errno;
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    if (pid > 0 && start.mapped) {
        const bool mapped = write_maps(pid);
        maps_write.reset();
        if (!mapped) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            errno = EPERM;
            return -1;
        }
    }
    errno = failure;
    return pid;
}

// A new pseudo-terminal of `columns` by `rows` in `modes`: its master, the shell's side,
// and `hold`, a description of that side of its own, so that it can be read without
// waiting. 0, or errno.
int open_pty(const termios& modes, int columns, int rows, UniqueFd& master, UniqueFd& slave,
             UniqueFd& hold) {
    master.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) return errno;
    char name[128] = {};
    if (::ptsname_r(master.get(), name, sizeof name) != 0) return errno;
    slave.reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    hold.reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!slave || !hold) return errno;
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    if (::tcsetattr(slave.get(), TCSANOW, &modes) != 0 ||
        ::ioctl(slave.get(), TIOCSWINSZ, &size) != 0)
        return errno;
    return 0;
}

void reap(pid_t pid) {
    int ignored = 0;
    while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
}

struct Started {
    pid_t pid = -1;   // the process to wait for, or -1 when there is none
    int failure = 0;  // why the shell did not start, or 0
    bool namespaced = false;
};

// Starts the shell of `plan` on `slave`: under the first process of a namespace of its own
// where the kernel allows one, else as this program's child.
Started start_shell(const ExecPlan& plan, int slave, Pipe& report, Pipe& maps, Pipe& found) {
    Start start{&plan,
                slave,
                report.write.get(),
                maps.read.get(),
                maps.write.get(),
                found.read.get(),
                found.write.get(),
                false};
    Started started;
    started.pid = start_in_namespace(start, maps.write);
    if (started.pid > 0) {
        started.namespaced = true;
        // The first process says whether the shell started.
        report.write.reset();
        started.failure = child_failure(report);
        return started;
    }
    // Where the kernel allows no namespace: the shell is this program's child, killed with
    // it by PR_SET_PDEATHSIG; what it started is ended as the dialogue ends.
    const pid_t parent = ::getpid();
    const Spawned shell = spawn(plan, [&] {
        // Dies with this program, whatever kills it; gone already means the same.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) return ESRCH;
        return take_terminal(slave);
    });
    started.pid = shell.pid;
    started.failure = shell.failure;
    return started;
}

}  // namespace

int start_on_pty(const std::string& utf8_line, const std::vector<std::string>& env,
                 const termios& modes, int columns, int rows, int keep_fd, PtyChild& child) {
    UniqueFd master, slave, hold;
    if (const int failure = open_pty(modes, columns, rows, master, slave, hold); failure != 0)
        return failure;
    child.terminal_made = true;
    Pipe report, maps, found;
    for (Pipe* pipe : {&report, &maps, &found})
        if (const int failure = make_pipe(*pipe); failure != 0) return failure;
    ExecPlan plan("/bin/sh", {"/bin/sh", "-c", utf8_line}, env);
    plan.fds = {slave.get(), slave.get(), slave.get(), -1};
    plan.keep_fd = keep_fd;

    const Started shell = start_shell(plan, slave.get(), report, maps, found);
    child.namespaced = shell.namespaced;
    if (shell.pid < 0) return shell.failure;
    if (shell.failure != 0) {
        reap(shell.pid);
        return shell.failure;
    }
    child.group = child.namespaced ? shell_of(shell.pid) : shell.pid;
    found.write.reset();
    if (child.group <= 0) {
        ::kill(shell.pid, SIGKILL);
        reap(shell.pid);
        return ESRCH;
    }
    ::fcntl(master.get(), F_SETFL, ::fcntl(master.get(), F_GETFL) | O_NONBLOCK);
    child.pid = shell.pid;
    child.master = std::move(master);
    child.slave = std::move(hold);
    return 0;
}

std::string unread_input(PtyChild& child) {
    std::string unread;
    if (!child.slave) return unread;
    termios modes{};
    if (::tcgetattr(child.slave.get(), &modes) != 0) return unread;
    // Out of canonical mode, the line begun is readable too.
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    modes.c_cc[VMIN] = 0;
    modes.c_cc[VTIME] = 0;
    if (::tcsetattr(child.slave.get(), TCSANOW, &modes) != 0) return unread;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(child.slave.get(), buffer, sizeof buffer)) > 0)
        unread.append(buffer, static_cast<std::size_t>(n));
    return unread;
}

int shell_status(int wait_status) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return 1;
}

}  // namespace console
