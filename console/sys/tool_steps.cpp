// See tool_steps.hpp. A single step is this program's child; several steps run from a
// first child that leaves this program's session and starts each in turn.
#include "sys/tool_steps.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "sys/fd.hpp"
#include "sys/spawn.hpp"

namespace console {
namespace {

// The record a run of several steps ends with on the report pipe.
struct Outcome {
    int start_errno;  // why a step could not be started, or 0
    int status;       // the wait status of the last step run
    int succeeded;
};

// Each step in a session of its own, out of reach of the terminal.
int new_session() {
    ::setsid();
    return 0;
}

// Starts one step in the child it is in and waits for it; from a forked child, so only
// async-signal-safe calls. Returns its wait status, or -1 with `start_errno` set.
int run_one(const ExecPlan& plan, int& start_errno) {
    const Spawned step = spawn(plan, new_session);
    start_errno = step.failure;
    int status = 0;
    if (step.pid > 0)
        while (::waitpid(step.pid, &status, 0) < 0 && errno == EINTR) {
        }
    return start_errno == 0 ? status : -1;
}

[[noreturn]] void run_steps(std::vector<std::unique_ptr<ExecPlan>>& plans, int report) {
    // Held since the fork: the steps' own children get the defaults from exec_in_child.
    ::setsid();
    Outcome outcome{0, 0, 0};
    for (auto& plan : plans) {
        outcome.status = run_one(*plan, outcome.start_errno);
        if (outcome.status < 0) break;
        if (!WIFEXITED(outcome.status) || WEXITSTATUS(outcome.status) != 0) break;
        ++outcome.succeeded;
    }
    [[maybe_unused]] const ssize_t n = ::write(report, &outcome, sizeof outcome);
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

// A plan for every step, its program found on the search path; none, with ENOENT in
// `start_errno`, when one is not there, so nothing starts.
std::vector<std::unique_ptr<ExecPlan>> plans_for(const ProgramRequest& request, int& start_errno) {
    std::vector<std::unique_ptr<ExecPlan>> plans;
    for (const ProgramStep& step : request.steps) {
        std::string path = find_on_path(step.program, request.search_path);
        if (path.empty()) {
            start_errno = ENOENT;
            return {};
        }
        std::vector<std::string> argv = {step.program};
        argv.insert(argv.end(), step.args.begin(), step.args.end());
        plans.push_back(std::make_unique<ExecPlan>(std::move(path), argv, request.env));
    }
    return plans;
}

// What the steps read and write: /dev/null in, their output (unless it goes to the
// request's descriptor) and errors, and, for several steps, the outcome's record.
struct Streams {
    UniqueFd in;
    Pipe out;
    Pipe err;
    Pipe steps_done;
};

// 0, or the errno of what could not be opened.
int open_streams(const ProgramRequest& request, bool alone, Streams& streams) {
    streams.in.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!streams.in) return errno;
    int failure = request.output_fd < 0 ? make_pipe(streams.out) : 0;
    if (failure == 0) failure = make_pipe(streams.err);
    if (failure == 0 && !alone) failure = make_pipe(streams.steps_done);
    return failure;
}

// A single step as this program's child; several from a first child that runs them in
// turn. The pid to wait for, or -1 with `start_errno` set; a single step that failed to
// start sets `start_errno` and still has its pid.
pid_t start_steps(std::vector<std::unique_ptr<ExecPlan>>& plans, Pipe& steps_done,
                  int& start_errno) {
    if (plans.size() == 1) {
        const Spawned step = spawn(*plans.front(), new_session);
        start_errno = step.failure;
        return step.pid;
    }
    const pid_t pid = fork_held();
    if (pid == 0) run_steps(plans, steps_done.write.get());
    if (pid < 0) start_errno = errno;
    return pid;
}

void take_step_status(int status, ProgramRun& run) {
    if (run.start_errno != 0) return;
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    if (run.status == 0) run.succeeded = 1;
}

// The record the first child of several steps sent; none leaves the run as killed.
void take_outcome(const std::string& reports, ProgramRun& run) {
    if (reports.size() < sizeof(Outcome)) return;
    Outcome outcome{};
    std::memcpy(&outcome, reports.data(), sizeof outcome);
    run.start_errno = outcome.start_errno;
    run.succeeded = static_cast<std::size_t>(outcome.succeeded);
    if (outcome.start_errno == 0 && WIFEXITED(outcome.status))
        run.status = WEXITSTATUS(outcome.status);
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

ProgramRun run_tool_steps(const ProgramRequest& request) {
    ProgramRun run;
    std::vector<std::unique_ptr<ExecPlan>> plans = plans_for(request, run.start_errno);
    if (run.start_errno != 0) return run;
    const bool alone = plans.size() == 1;
    Streams streams;
    run.start_errno = open_streams(request, alone, streams);
    if (run.start_errno != 0) return run;
    const int out_fd = request.output_fd >= 0 ? request.output_fd : streams.out.write.get();
    for (auto& plan : plans) {
        plan->fds = {streams.in.get(), out_fd, streams.err.write.get(), request.fd3};
        plan->ignore_sigpipe = true;
    }

    const pid_t pid = start_steps(plans, streams.steps_done, run.start_errno);
    if (pid < 0) return run;
    streams.out.write.reset();
    streams.err.write.reset();
    streams.steps_done.write.reset();

    std::string reports;
    if (!drain(streams.out.read.get(), streams.err.read.get(), streams.steps_done.read.get(),
               request.max_output, run, reports)) {
        // Only a tool that reads prints much, so stopping it loses nothing.
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = -1;
    if (alone)
        take_step_status(status, run);
    else
        take_outcome(reports, run);
    return run;
}

}  // namespace console
