// See pty_session.hpp.
#include "pty_session.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ostream>

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

// A negative timeout would make poll wait forever, so a passed deadline becomes 0.
int ms(std::chrono::milliseconds d) {
    return static_cast<int>(std::max<long long>(0, d.count()));
}

std::chrono::milliseconds left(Clock::time_point deadline) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
}

// A handler the caller set is kept; the default marks the test failed but lets it run on.
PtyOptions failing_the_test(PtyOptions options) {
    if (!options.on_failure)
        options.on_failure = [](const std::string& what) { ADD_FAILURE() << what; };
    return options;
}

}  // namespace

void PrintTo(const ExitStatus& status, std::ostream* out) {
    *out << to_string(status);
}

PtySession::PtySession(const std::string& program, PtyOptions options)
    : PtyProgram(program, failing_the_test(std::move(options))) {}

// ---- without a terminal ----

PlainRun run_without_terminal(const std::string& program, const EnvChanges& env_changes,
                              std::chrono::milliseconds timeout) {
    return run_without_terminal(program, std::vector<std::string>{}, env_changes, timeout);
}

// Reads both pipes until they end or the deadline passes, then reaps the program, killing it if it
// outstays the same deadline.
PlainRun run_without_terminal(const std::string& program, const std::vector<std::string>& args,
                              const EnvChanges& env_changes, std::chrono::milliseconds timeout) {
    PlainRun run;
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return run;
    }
    std::array<int, 2> readers = {high_fd(out[0]), high_fd(err[0])};
    const int out_writer = high_fd(out[1]);
    const int err_writer = high_fd(err[1]);
    const int null_in = high_fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    // Environment and arguments are built before the fork, so the child has only to use them.
    std::vector<std::string> env = make_environment(env_changes);
    std::vector<char*> envp = pointers(env);
    std::vector<std::string> arguments = {program};
    arguments.insert(arguments.end(), args.begin(), args.end());
    std::vector<char*> argv = pointers(arguments);

    const pid_t pid = ::fork();
    // The new session leaves the child without a controlling terminal. dup2 clears close-on-exec
    // on 0, 1 and 2, which therefore survive execve. _exit skips the parent's exit handlers and
    // buffered output; 126 means the redirection failed, 127 that execve did.
    if (pid == 0) {
        reset_signals();
        ::setsid();
        if (::dup2(null_in, 0) < 0 || ::dup2(out_writer, 1) < 0 || ::dup2(err_writer, 2) < 0)
            ::_exit(126);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out_writer);
    ::close(err_writer);
    ::close(null_in);
    // The parent's copies of the write ends are closed by now; with one still open, the reads
    // below would never reach end of file.
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        ::close(readers[0]);
        ::close(readers[1]);
        return run;
    }
    const auto deadline = Clock::now() + timeout;
    std::array<std::string*, 2> into = {&run.standard_output, &run.standard_error};
    // Both pipes are polled together, so a program that fills one while the other is silent cannot
    // block. A finished reader is -1, which poll ignores.
    while (readers[0] >= 0 || readers[1] >= 0) {
        std::array<pollfd, 2> p = {pollfd{readers[0], POLLIN, 0}, pollfd{readers[1], POLLIN, 0}};
        if (::poll(p.data(), p.size(), ms(left(deadline))) <= 0) break;
        for (std::size_t i = 0; i < p.size(); ++i) {
            // Any event leads to a read, not just POLLIN: a closed pipe may report only a hangup,
            // and the read then returns 0.
            if (readers[i] < 0 || p[i].revents == 0) continue;
            char buffer[1024];
            const ssize_t n = ::read(readers[i], buffer, sizeof buffer);
            if (n > 0) {
                into[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                ::close(readers[i]);
                readers[i] = -1;
            }
        }
    }
    for (int reader : readers)
        if (reader >= 0) ::close(reader);
    // The order in which the program mixed its two streams is not kept.
    run.output = run.standard_output + run.standard_error;
    int raw = 0;
    bool killed = false;
    // waitpid gives 0 while the program runs. After the kill the loop goes on until the program is
    // reaped, so `raw` holds its real end; `killed` keeps the failure to one report. The empty
    // poll is a 10 ms pause.
    while (::waitpid(pid, &raw, WNOHANG) == 0) {
        if (!killed && left(deadline).count() <= 0) {
            ADD_FAILURE() << program << " did not end without a terminal";
            ::kill(pid, SIGKILL);
            killed = true;
        }
        ::poll(nullptr, 0, 10);
    }
    run.status = decode_status(raw);
    return run;
}

}  // namespace testing_support
