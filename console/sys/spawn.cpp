// See spawn.hpp.
#include "sys/spawn.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace console {
namespace {

// Above 3, so that putting descriptors 0 to 3 in place cannot overwrite a source.
int move_above_standard(int fd) {
    return fd < 0 ? fd : ::fcntl(fd, F_DUPFD_CLOEXEC, 4);
}

}  // namespace

ExecPlan::ExecPlan(std::string path, const std::vector<std::string>& argv,
                   const std::vector<std::string>& env)
    : path_(std::move(path)), strings_(argv) {
    // Every string must be in place before the pointers below are taken, since a growing vector
    // moves its strings. With two arguments and three environment entries, indexes 0 and 1 go to
    // argv_, and 2 to 4 to envp_.
    strings_.insert(strings_.end(), env.begin(), env.end());
    for (std::size_t i = 0; i < strings_.size(); ++i)
        (i < argv.size() ? argv_ : envp_).push_back(strings_[i].data());
    argv_.push_back(nullptr);
    envp_.push_back(nullptr);
}

int make_pipe(Pipe& pipe) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
    pipe.read.reset(fds[0]);
    pipe.write.reset(fds[1]);
    return 0;
}

pid_t fork_held() {
    sigset_t all, before;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, &before);
    const pid_t pid = ::fork();
    if (pid == 0) return 0;
    // Putting the mask back may change errno, which spawn reads after a failed fork.
    const int failure = errno;
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    errno = failure;
    return pid;
}

void fail_in_child(int report, int failure) {
    [[maybe_unused]] const ssize_t n = ::write(report, &failure, sizeof failure);
    ::_exit(127);
}

void exec_in_child(const ExecPlan& plan, int report, const BeforeExec& before) {
    if (before) {
        // This step still runs with the caller's signal mask and this program's handlers in place.
        if (const int failure = before(); failure != 0) fail_in_child(report, failure);
    }
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = SIG_DFL;
    // The default actions must be set before the mask is emptied below, or a pending signal would
    // run this program's handler in the child.
    for (int s = 1; s < NSIG; ++s)
        if (s != SIGKILL && s != SIGSTOP) ::sigaction(s, &action, nullptr);
    if (plan.ignore_sigpipe) {
        // Unlike a handler, an ignored signal stays ignored across execve.
        action.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &action, nullptr);
    }
    // All sources are copied before any target is written. With fds {5, 0, 1, -1}, putting 5 at 0
    // directly would destroy the source meant for 1.
    std::array<int, 4> from{};
    for (std::size_t i = 0; i < from.size(); ++i)
        from[i] = move_above_standard(plan.fds[i]);
    // This copy is close-on-exec: it can still carry an errno until execve succeeds, which then
    // closes it.
    report = move_above_standard(report);
    const int keep = move_above_standard(plan.keep_fd);
    for (int target = 0; target < 4; ++target) {
        const int source = from[static_cast<std::size_t>(target)];
        if (source < 0) {
            if (target == 3) ::close(3);
            continue;
        }
        if (::dup2(source, target) < 0) fail_in_child(report, errno);
    }
    // Nothing else of this program reaches the child; the kept descriptor keeps its
    // number, which its users were told.
    ::close_range(4, UINT_MAX, CLOSE_RANGE_CLOEXEC);
    // The call above marked this number close-on-exec too, so it is put back from its copy without
    // that flag.
    if (plan.keep_fd >= 0 &&
        (::dup2(keep, plan.keep_fd) < 0 || ::fcntl(plan.keep_fd, F_SETFD, 0) != 0))
        fail_in_child(report, errno);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(plan.path_.c_str(), plan.argv_.data(), plan.envp_.data());
    fail_in_child(report, errno);
}

Spawned spawn(const ExecPlan& plan, const BeforeExec& before) {
    Spawned child;
    Pipe report;
    if ((child.failure = make_pipe(report)) != 0) return child;
    child.pid = fork_held();
    if (child.pid == 0) exec_in_child(plan, report.write.get(), before);
    if (child.pid < 0) {
        child.failure = errno;
        return child;
    }
    // While the parent held its own write end, the read in child_failure would not see the pipe
    // end after a successful exec.
    report.write.reset();
    child.failure = child_failure(report);
    return child;
}

int child_failure(Pipe& report) {
    // The pipe ends with the exec, or brings the errno of the failure first.
    int failure = 0;
    ssize_t n;
    while ((n = ::read(report.read.get(), &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    report.read.reset();
    // A successful exec gives end of file, so n is 0; a whole int is the child's errno.
    return n == static_cast<ssize_t>(sizeof failure) ? failure : 0;
}

}  // namespace console
