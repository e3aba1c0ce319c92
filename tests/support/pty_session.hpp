// End-to-end test harness: runs a built program in a pseudo-terminal of its own and reads
// what it draws through libvterm (pty/pty_program.hpp, which the bench shares), so a test
// checks what a user's terminal would show; every failure of the harness fails the test.
#pragma once

#include <chrono>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pty_program.hpp"

namespace testing_support {

// So that GTest shows an ExitStatus in a failed comparison.
void PrintTo(const ExitStatus& status, std::ostream* out);

// A PtyProgram whose failures (no terminal, no process, a write refused) fail the test.
class PtySession : public PtyProgram {
  public:
    explicit PtySession(const std::string& program, PtyOptions options = {});
};

// A program run without a terminal: standard input from /dev/null, standard output and
// error captured through pipes, in a new session with no controlling terminal.
struct PlainRun {
    ExitStatus status;
    std::string output;           // standard output, then standard error
    std::string standard_output;  // each alone
    std::string standard_error;
};
PlainRun run_without_terminal(
    const std::string& program,
    const std::vector<std::pair<std::string, std::optional<std::string>>>& env = {},
    std::chrono::milliseconds timeout = 5s);
// The same with arguments after argv[0].
PlainRun run_without_terminal(
    const std::string& program, const std::vector<std::string>& args,
    const std::vector<std::pair<std::string, std::optional<std::string>>>& env = {},
    std::chrono::milliseconds timeout = 5s);

}  // namespace testing_support
