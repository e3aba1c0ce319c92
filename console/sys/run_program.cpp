// See run_program.hpp. A first child leaves this program's session and runs the steps,
// each in a child of its own; between fork and exec only async-signal-safe calls.
#include "sys/run_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "sys/fd.hpp"

namespace console {
namespace {

// Records on the report pipe: a step that could not be started, and the end of the run.
struct Report {
    char kind;  // 'E' start failure, 'D' done
    int value;  // errno, or the wait status of the last step
    int succeeded;
};

struct Prepared {
    std::string path;
    std::vector<std::string> strings;
    std::vector<char*> argv;
};

int lift(int fd) {
    // Above 3, so that putting descriptors 0 to 3 in place cannot overwrite a source.
    return fd < 0 ? fd : ::fcntl(fd, F_DUPFD_CLOEXEC, 4);
}

void send(int fd, const Report& report) {
    [[maybe_unused]] const ssize_t n = ::write(fd, &report, sizeof report);
}

[[noreturn]] void exec_step(const Prepared& step, char* const* envp, int in, int out, int err,
                            int lent, int report) {
    in = lift(in), out = lift(out), err = lift(err), lent = lift(lent), report = lift(report);
    if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        (lent >= 0 ? ::dup2(lent, 3) < 0 : (::close(3), false))) {
        send(report, {'E', errno, 0});
        ::_exit(127);
    }
    // Nothing else of this program reaches the tool.
    ::close_range(4, UINT_MAX, CLOSE_RANGE_CLOEXEC);
    ::execve(step.path.c_str(), step.argv.data(), envp);
    send(report, {'E', errno, 0});
    ::_exit(127);
}

[[noreturn]] void run_steps(const std::vector<Prepared>& steps, char* const* envp, int in, int out,
                            int err, int lent, int report) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s)
        if (s != SIGKILL && s != SIGSTOP) ::sigaction(s, &action, nullptr);
    // A reader that has gone must not end a tool in the middle of a write.
    action.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::setsid();
    int succeeded = 0;
    int status = 0;
    for (const Prepared& step : steps) {
        const pid_t pid = ::fork();
        if (pid < 0) {
            send(report, {'E', errno, succeeded});
            ::_exit(0);
        }
        if (pid == 0) exec_step(step, envp, in, out, err, lent, report);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) break;
        ++succeeded;
    }
    send(report, {'D', status, succeeded});
    ::_exit(0);
}

// Reads the pipes until every one has ended; false when the output grew past the bound.
bool drain(int out, int err, int report, std::size_t limit, ProgramRun& run, std::string& reports) {
    pollfd fds[3] = {{out, POLLIN, 0}, {err, POLLIN, 0}, {report, POLLIN, 0}};
    std::string* sinks[3] = {&run.output, &run.errors, &reports};
    char buffer[16384];
    for (;;) {
        int open = 0;
        for (const auto& p : fds)
            if (p.fd >= 0) ++open;
        if (open == 0) return true;
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            return true;
        }
        for (int i = 0; i < 3; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                fds[i].fd = -1;
                continue;
            }
            sinks[i]->append(buffer, static_cast<std::size_t>(n));
            if (sinks[i]->size() > limit) return false;
        }
    }
}

}  // namespace

std::string find_on_path(const std::string& program, const std::string& search_path) {
    const auto runnable = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
               ::access(path.c_str(), X_OK) == 0;
    };
    if (program.empty()) return {};
    if (program.find('/') != std::string::npos) return runnable(program) ? program : "";
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(search_path.find(':', start), search_path.size());
        const std::string dir = search_path.substr(start, end - start);
        // An empty entry would mean the current directory: never searched here.
        if (!dir.empty() && dir.front() == '/') {
            const std::string path = dir + "/" + program;
            if (runnable(path)) return path;
        }
        if (end == search_path.size()) return {};
        start = end + 1;
    }
}

ProgramRun run_program(const ProgramRequest& request) {
    ProgramRun run;
    std::vector<Prepared> steps(request.steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        Prepared& step = steps[i];
        step.path = find_on_path(request.steps[i].program, request.search_path);
        if (step.path.empty()) {
            run.start_errno = ENOENT;
            return run;
        }
        step.strings.push_back(request.steps[i].program);
        step.strings.insert(step.strings.end(), request.steps[i].args.begin(),
                            request.steps[i].args.end());
        for (auto& s : step.strings)
            step.argv.push_back(s.data());
        step.argv.push_back(nullptr);
    }
    std::vector<std::string> env_strings = request.env;
    std::vector<char*> envp;
    for (auto& e : env_strings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    UniqueFd in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1}, report_pipe[2] = {-1, -1};
    if (!in || (request.output_fd < 0 && ::pipe2(out_pipe, O_CLOEXEC) != 0) ||
        ::pipe2(err_pipe, O_CLOEXEC) != 0 || ::pipe2(report_pipe, O_CLOEXEC) != 0) {
        run.start_errno = errno;
        for (int fd :
             {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], report_pipe[0], report_pipe[1]})
            if (fd >= 0) ::close(fd);
        return run;
    }
    UniqueFd out_read(out_pipe[0]), out_write(out_pipe[1]);
    UniqueFd err_read(err_pipe[0]), err_write(err_pipe[1]);
    UniqueFd report_read(report_pipe[0]), report_write(report_pipe[1]);
    const int out = request.output_fd >= 0 ? request.output_fd : out_write.get();

    // Blocked across the fork, so that no handler of this program runs in the child
    // before the child has put the default actions back.
    sigset_t all, saved;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, &saved);
    const pid_t pid = ::fork();
    if (pid == 0)
        run_steps(steps, envp.data(), in.get(), out, err_write.get(), request.lent_fd,
                  report_write.get());
    const int fork_errno = errno;
    ::sigprocmask(SIG_SETMASK, &saved, nullptr);
    if (pid < 0) {
        run.start_errno = fork_errno;
        return run;
    }
    out_write.reset();
    err_write.reset();
    report_write.reset();

    std::string reports;
    if (!drain(out_read.get(), err_read.get(), report_read.get(), request.max_output, run,
               reports)) {
        // Only a tool that reads prints much, so stopping it loses nothing.
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
    }
    int middle = 0;
    while (::waitpid(pid, &middle, 0) < 0 && errno == EINTR) {
    }
    run.status = -1;
    for (std::size_t at = 0; at + sizeof(Report) <= reports.size(); at += sizeof(Report)) {
        Report report{};
        std::memcpy(&report, reports.data() + at, sizeof report);
        run.succeeded = static_cast<std::size_t>(report.succeeded);
        if (report.kind == 'E') run.start_errno = report.value;
        if (report.kind == 'D' && WIFEXITED(report.value)) run.status = WEXITSTATUS(report.value);
    }
    return run;
}

}  // namespace console
