// See pty_child.hpp.
#include "terminal/pty_child.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace console {
namespace {

// In the forked child, so only async-signal-safe calls; the errno of a failure goes up
// the report pipe.
[[noreturn]] void become_shell(int slave, int keep_fd, pid_t parent, int report, char** argv,
                               char** envp) {
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    // Ignored signals stay ignored across execve, so each is put back to its default here. SIGKILL
    // and SIGSTOP refuse the change, which does no harm.
    for (int s = 1; s < NSIG; ++s)
        ::sigaction(s, &plain, nullptr);
    // Dies with this program, whatever kills it; gone already means the same.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
    // The order matters: only a session leader without a controlling terminal can take one, so
    // setsid comes before TIOCSCTTY. The chain stops at its first failure, leaving that errno for
    // the report.
    if (::setsid() >= 0 && ::ioctl(slave, TIOCSCTTY, 0) == 0 && ::dup2(slave, 0) == 0 &&
        ::dup2(slave, 1) == 1 && ::dup2(slave, 2) == 2 &&
        (keep_fd < 0 || ::fcntl(keep_fd, F_SETFD, 0) == 0)) {
        if (slave > 2) ::close(slave);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve("/bin/sh", argv, envp);
    }
    // Reached when a step above failed or execve returned; errno is saved before another call can
    // change it.
    const int failure = errno;
    if (::write(report, &failure, sizeof failure) < 0) ::_exit(127);
    ::_exit(127);
}

}  // namespace

int start_on_pty(const std::string& utf8_line, const std::vector<std::string>& env,
                 const termios& modes, int columns, int rows, int keep_fd, PtyChild& child) {
    // O_NOCTTY keeps either end from becoming this program's own controlling terminal.
    UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) return errno;
    char name[128] = {};
    if (::ptsname_r(master.get(), name, sizeof name) != 0) return errno;
    UniqueFd slave(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave) return errno;
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    // Set before the fork, so the shell finds its modes and size in place from its first
    // instruction.
    if (::tcsetattr(slave.get(), TCSANOW, &modes) != 0 ||
        ::ioctl(slave.get(), TIOCSWINSZ, &size) != 0)
        return errno;
    // Both ends are close-on-exec: a successful execve closes the child's write end and the parent
    // reads end of file, while a failure arrives as one int.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return errno;
    UniqueFd report_read(report[0]);
    UniqueFd report_write(report[1]);

    // Built before the fork because the child may not allocate. `envp` points into these copies,
    // so they must stay unchanged until then.
    std::vector<std::string> strings = env;
    std::vector<char*> envp;
    for (auto& e : strings)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string shell = "/bin/sh";
    std::string dash_c = "-c";
    std::string line = utf8_line;
    char* argv[] = {shell.data(), dash_c.data(), line.data(), nullptr};

    // No handler of this program may run in the child before it has its own.
    sigset_t all, before;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, &before);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) become_shell(slave.get(), keep_fd, parent, report_write.get(), argv, envp.data());
    // Saved before restoring the mask, which could overwrite errno.
    const int fork_failure = errno;
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    if (pid < 0) return fork_failure;

    // While the parent held its own write end, the read below would never see end of file.
    report_write.reset();
    int failure = 0;
    ssize_t n;
    while ((n = ::read(report_read.get(), &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    // The shell did not start: the child is reaped so no zombie stays, and `child` is left
    // untouched.
    if (n == static_cast<ssize_t>(sizeof failure)) {
        int ignored = 0;
        while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
        return failure;
    }
    ::fcntl(master.get(), F_SETFL, ::fcntl(master.get(), F_GETFL) | O_NONBLOCK);
    child.pid = pid;
    child.master = std::move(master);
    return 0;
}

// For example, exit code 3 gives 3, and death by SIGKILL (9) gives 137.
int shell_status(int wait_status) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return 1;
}

}  // namespace console
