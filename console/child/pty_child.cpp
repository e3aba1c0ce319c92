// See pty_child.hpp.
#include "child/pty_child.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "sys/exec_child.hpp"

namespace console {

int start_on_pty(const std::string& utf8_line, const std::vector<std::string>& env,
                 const termios& modes, int columns, int rows, int keep_fd, PtyChild& child) {
    UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) return errno;
    char name[128] = {};
    if (::ptsname_r(master.get(), name, sizeof name) != 0) return errno;
    UniqueFd slave(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    // A description of its own, so that it can be read without waiting.
    UniqueFd hold(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!slave || !hold) return errno;
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    if (::tcsetattr(slave.get(), TCSANOW, &modes) != 0 ||
        ::ioctl(slave.get(), TIOCSWINSZ, &size) != 0)
        return errno;
    ExecReport report;
    if (const int failure = open_exec_report(report); failure != 0) return failure;
    ExecPlan plan("/bin/sh", {"/bin/sh", "-c", utf8_line}, env);
    plan.fds = {slave.get(), slave.get(), slave.get(), -1};
    plan.keep_fd = keep_fd;

    const pid_t parent = ::getpid();
    const pid_t pid = fork_held();
    if (pid == 0) {
        // Dies with this program, whatever kills it; gone already means the same.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
        if (::setsid() < 0 || ::ioctl(slave.get(), TIOCSCTTY, 0) != 0)
            fail_in_child(report.write.get(), errno);
        exec_in_child(plan, report.write.get());
    }
    if (pid < 0) return errno;
    report.write.reset();
    if (const int failure = exec_result(report); failure != 0) {
        int ignored = 0;
        while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
        return failure;
    }
    ::fcntl(master.get(), F_SETFL, ::fcntl(master.get(), F_GETFL) | O_NONBLOCK);
    child.pid = pid;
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
