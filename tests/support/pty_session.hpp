// End-to-end test harness: runs a built program in a pseudo-terminal of its own and reads
// what it draws through libvterm, so a test checks what a user's terminal would show.
// Kept apart from the programs' own code: it only knows bytes, signals and exit status.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_support {

using namespace std::chrono_literals;

// One terminal cell as libvterm shows it.
struct TermCell {
    std::string text;  // the glyph as UTF-8; " " for an empty cell
    // Colours as PC palette numbers 0-15 (libvterm's ANSI index mapped back: 0 black,
    // 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, 8-15 bright),
    // or -1 when the cell has the terminal's default colour.
    int fg = -1;
    int bg = -1;
    bool bold = false;
};

// An in-memory terminal (libvterm) fed with bytes. Rows and columns count from 1.
class VirtualTerminal {
  public:
    VirtualTerminal(int columns, int rows);
    ~VirtualTerminal();
    VirtualTerminal(const VirtualTerminal&) = delete;
    VirtualTerminal& operator=(const VirtualTerminal&) = delete;

    // Interprets `bytes` as the terminal would; returns what the terminal answers (for
    // queries), which a session writes back to the program.
    std::string feed(std::string_view bytes);
    void resize(int columns, int rows);

    int columns() const { return columns_; }
    int rows() const { return rows_; }
    // Colours of a cell not drawn in a palette colour (RGB, 256-colour) read as -2.
    TermCell cell(int row, int column) const;
    // One row as UTF-8 with trailing blanks cut.
    std::string row_text(int row) const;
    // All rows, each with trailing blanks cut, joined by newlines.
    std::string screen_text() const;
    bool contains(std::string_view utf8) const;
    int cursor_row() const;
    int cursor_column() const;
    bool cursor_visible() const;
    bool alt_screen() const;
    int bells() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int columns_;
    int rows_;
};

// How a program ended.
struct ExitStatus {
    bool exited = false;  // true: `code` holds the exit status; false: killed by `signal`
    int code = -1;
    int signal = 0;
    friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};
std::string to_string(const ExitStatus& status);
// So that GTest shows an ExitStatus in a failed comparison.
void PrintTo(const ExitStatus& status, std::ostream* out);
inline ExitStatus exited_with(int code) {
    return {true, code, 0};
}
inline ExitStatus killed_by(int signal) {
    return {false, -1, signal};
}

struct PtyOptions {
    using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;
    int columns = 80;
    int rows = 25;
    // Arguments after argv[0] (which is the program's path).
    std::vector<std::string> args{};
    // Working directory of the program; empty keeps the test's own.
    std::string cwd{};
    // Set on top of the test's environment, after TERM=xterm-256color and LANG=C.UTF-8
    // (LC_ALL and LC_CTYPE are removed so the locale is LANG's unless set here). A value
    // of std::nullopt removes the variable.
    Env env{};
    // Whether the terminal answers what the program asks (device attributes, version), as
    // libvterm does; one that answers nothing leaves TERM to say what it can do.
    bool answers = true;
};

// A program running in a new pseudo-terminal, as the session leader with that terminal as
// its controlling terminal. The harness keeps a descriptor of the slave side, so the
// terminal modes can be read after the program has gone.
class PtySession {
  public:
    // Starts `program` (a path, e.g. TARNWICK_BIN_DIR "/vorminex") with argv[0] = path,
    // then options.args.
    // Fails the test (GTest assertion) when the terminal or the process cannot be made.
    explicit PtySession(const std::string& program, PtyOptions options = {});
    // Kills the program (SIGKILL) if it still runs and closes the terminal.
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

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
    // Bytes sent that the program has not read yet (waiting in the terminal's input).
    std::size_t unread_input() const;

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

    // Terminal modes of the slave side before the program started, and now.
    const termios& termios_before() const { return before_; }
    termios termios_now() const;

  private:
    // Reads what is there within `wait`; false when nothing came.
    bool pump(std::chrono::milliseconds wait);

    std::unique_ptr<VirtualTerminal> term_;
    int master_ = -1;
    int slave_ = -1;
    bool answers_ = true;
    pid_t pid_ = -1;
    std::optional<ExitStatus> status_;
    termios before_{};
    std::size_t bytes_received_ = 0;
    std::string output_;
};

// True when the two sets of terminal modes are the same in every field that matters
// (flags, control characters, speeds).
bool same_modes(const termios& a, const termios& b);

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
