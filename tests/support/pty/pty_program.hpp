// A built program run in a pseudo-terminal of its own, its output read into a
// VirtualTerminal: what the end-to-end tests check and what the bench measures. The
// terminal may answer requests as libvterm does or as a given kind of terminal does,
// and may read slowly, at a given rate, as a terminal on a slow link does; it answers
// each request once it has read up to it, in order. Knows only bytes, signals and exit
// statuses: failures go to the options' `on_failure`, so a test can fail on them.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "program_start.hpp"
#include "terminal_replies.hpp"
#include "virtual_terminal.hpp"

namespace testing_support {

using namespace std::chrono_literals;

struct PtyOptions {
    using Env = EnvChanges;
    int columns = 80;
    int rows = 25;
    // Arguments after argv[0] (which is the program's path).
    std::vector<std::string> args{};
    // Working directory of the program; empty keeps this process's own.
    std::string cwd{};
    // Set on top of the environment (see make_environment); std::nullopt removes.
    Env env{};
    // The program's environment starts from this process's own, else from nothing.
    bool inherit_environment = true;
    // Whether the terminal answers what the program asks (device attributes, version), as
    // libvterm does; one that answers nothing leaves TERM to say what it can do.
    bool answers = true;
    // With `answers`: these answers instead of libvterm's.
    std::optional<TerminalReplies> replies{};
    // Told what went wrong (the terminal or the process could not be made, a write
    // failed); by default it is said on standard error.
    std::function<void(const std::string&)> on_failure{};
};

// The program is the leader of a new session with the terminal as its controlling
// terminal. A descriptor of the slave side is kept, so the terminal modes can be read
// after the program has gone and its exit never hangs the terminal up.
class PtyProgram {
  public:
    using Clock = std::chrono::steady_clock;

    // Starts `program` (a path) with argv[0] = path, then options.args.
    explicit PtyProgram(const std::string& program, PtyOptions options = {});
    // Kills the program (SIGKILL) if it still runs and closes the terminal.
    ~PtyProgram();
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    // Whether the terminal and the process were made.
    bool started() const { return pid_ > 0; }

    // Types `bytes` as keys (written to the master side).
    void send(std::string_view bytes);

    // Reads the program's output into the terminal until `done()` holds or `timeout`
    // passes; returns whether it held. Checks after every read, never sleeps blindly.
    bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s);
    // wait_for: `utf8` appears anywhere on the screen.
    bool wait_for_text(std::string_view utf8, std::chrono::milliseconds timeout = 5s);
    // Waits until the program has read every key sent so far and then drawn nothing for
    // `quiet`; returns false when that does not happen within `timeout`. Use it before
    // checking that keys changed nothing.
    bool settle(std::chrono::milliseconds quiet = 150ms, std::chrono::milliseconds timeout = 5s);
    // Waits until the program has drawn nothing for `quiet`, whether or not it read the
    // keys sent; false when it keeps drawing until `timeout`.
    bool quiet(std::chrono::milliseconds quiet = 150ms, std::chrono::milliseconds timeout = 5s);
    // Reads what has come within `wait` (as the read rate allows); false when nothing.
    bool read_some(std::chrono::milliseconds wait);
    // Bytes sent that the program has not read yet (waiting in the terminal's input).
    std::size_t unread_input() const;

    // From now on the terminal reads no more than `bytes_per_second` (0: as fast as it
    // comes), a hundredth of a second's worth at a time, as a slow link delivers.
    void read_at_rate(double bytes_per_second);

    // The screen as the terminal shows it now (what has been read so far).
    const VirtualTerminal& term() const { return *term_; }
    std::string row_text(int row) const { return term_->row_text(row); }
    std::string screen_text() const { return term_->screen_text(); }
    TermCell cell(int row, int column) const { return term_->cell(row, column); }

    // Bytes received from the program since the start or the last reset.
    std::size_t bytes_received() const { return bytes_received_; }
    void reset_byte_count() { bytes_received_ = 0; }
    // Every byte received since the start, for diagnostics.
    const std::string& output() const { return output_; }
    // Bytes of the requests among them (see terminal_replies.hpp).
    std::size_t request_bytes() const { return scanner_.request_bytes(); }
    // When the latest bytes were read (taken as the read returned).
    Clock::time_point last_read_at() const { return last_read_at_; }

    // Changes the terminal size as a terminal window would (the kernel signals SIGWINCH).
    void resize(int columns, int rows);
    void send_signal(int signal);
    // Suspends the terminal's output, as a program's tcflow(TCOOFF) does: the program's
    // writes wait until someone starts it again.
    void suspend_output();
    // Closes the master side, as a terminal window that is closed does.
    void close_master();

    // Waits for the program to end, reading its output meanwhile; nullopt on timeout.
    std::optional<ExitStatus> wait_exit(std::chrono::milliseconds timeout = 5s);
    bool running();
    pid_t pid() const { return pid_; }
    // The master side, for a caller that waits on it beside other things.
    int master() const { return master_; }

    // Terminal modes of the slave side before the program started, and now.
    const termios& termios_before() const { return before_; }
    termios termios_now() const;

  private:
    // Reads what is there within `wait`; false when nothing came.
    bool pump(std::chrono::milliseconds wait);
    // How many bytes the read rate lets the terminal read now.
    std::size_t allowance();
    // Feeds `chunk` to the terminal and answers the requests in it.
    void take(std::string_view chunk);
    void fail(const std::string& what);

    std::unique_ptr<VirtualTerminal> term_;
    std::function<void(const std::string&)> on_failure_;
    int master_ = -1;
    int slave_ = -1;
    bool answers_ = true;
    std::optional<TerminalReplies> replies_;
    RequestScanner scanner_;
    pid_t pid_ = -1;
    std::optional<ExitStatus> status_;
    termios before_{};
    std::size_t bytes_received_ = 0;
    std::string output_;
    Clock::time_point last_read_at_{};
    double rate_ = 0;  // bytes a second; 0 for no limit
    double budget_ = 0;
    Clock::time_point budget_at_{};
};

// True when the two sets of terminal modes are the same in every field that matters
// (flags, control characters, speeds).
bool same_modes(const termios& a, const termios& b);

}  // namespace testing_support
