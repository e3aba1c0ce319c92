// See pty_session.hpp. The harness holds the slave side open for its whole life, so the
// program's exit never hangs the terminal up under the test and its modes stay readable.
#include "pty_session.hpp"

#include "text/cp437.hpp"
#include "text/pc_colours.h"
#include "text/screen_text.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>

// Runs a program on a pseudo-terminal and replays its output into an in-memory libvterm screen
// that tests can query. PtySession forks the program, and its `pump` does all the reading: it
// feeds each chunk to VirtualTerminal and writes the terminal's answers back. `send`, the waiting
// methods and `wait_exit` go through `pump`, so the screen moves on only while one of them runs.
// The exit status is collected once, by `wait_exit` or `running`, and kept in `status_`.
// `run_without_terminal` uses pipes instead, but shares the helpers for environment, signals,
// descriptors and status.
extern char** environ;

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// libvterm reports the ANSI index; the PC order swaps red and blue, brown and cyan.
int pc_colour(const VTermColor& c, bool foreground) {
    // The default colour is tested first, so it reads as -1 whether libvterm stores it as an index
    // or as RGB. Index 1, ANSI red, comes out as 4, the PC's red.
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    if (!VTERM_COLOR_IS_INDEXED(&c) || c.indexed.idx > 15) return -2;
    return console::swap_pc_ansi(c.indexed.idx);
}

// A descriptor above the standard three, so that a test process started with them
// closed never hands the terminal out as its own stdin.
int high_fd(int fd) {
    if (fd < 0 || fd > 2) return fd;
    // F_DUPFD_CLOEXEC takes the lowest free descriptor from 3 up and keeps it from surviving an
    // exec.
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

// Changes are applied in order, each removing the variable before adding it again, so a caller's
// entry beats the defaults placed before it. With LC_ALL=C in `changes`, the default first removes
// LC_ALL and the later entry then sets it.
std::vector<std::string> make_environment(const EnvChanges& changes) {
    EnvChanges all = {{"TERM", "xterm-256color"},
                      {"LANG", "C.UTF-8"},
                      {"LC_ALL", std::nullopt},
                      {"LC_CTYPE", std::nullopt}};
    all.insert(all.end(), changes.begin(), changes.end());
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    for (const auto& [name, value] : all) {
        // The "=" belongs to the match: without it, changing LANG would also remove LANGUAGE.
        const std::string prefix = name + "=";
        std::erase_if(env, [&](const std::string& v) { return v.starts_with(prefix); });
        if (value) env.push_back(prefix + *value);
    }
    return env;
}

// Builds the null-terminated array that execve takes. The pointers refer into `strings`, which
// must outlive the result and must not be changed meanwhile.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// In a forked child: back to default signal handling, as a shell would start it.
void reset_signals() {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig)
        ::signal(sig, SIG_DFL);
}

// Expects a status from a waitpid call without WUNTRACED or WCONTINUED, so a program that did not
// exit was killed by a signal.
ExitStatus decode_status(int raw) {
    if (WIFEXITED(raw)) return exited_with(WEXITSTATUS(raw));
    return killed_by(WTERMSIG(raw));
}

// Negative times become 0, because poll takes a negative timeout as "wait for ever".
int ms(std::chrono::milliseconds d) {
    return static_cast<int>(std::max<long long>(0, d.count()));
}

// Rounds towards zero: with less than a millisecond to go this is already 0, and it turns negative
// once the deadline is well past.
std::chrono::milliseconds left(Clock::time_point deadline) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
}

}  // namespace

// ---- VirtualTerminal ----

namespace {

// What libvterm reports through callbacks rather than through its screen.
struct Observed {
    std::string answer;
    bool cursor_visible = true;
    bool alt_screen = false;
    int bells = 0;
};

// Handles the two properties the tests ask about. Returning 1 tells libvterm that the callback
// dealt with the event.
int on_prop(VTermProp prop, VTermValue* value, void* user) {
    auto* seen = static_cast<Observed*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) seen->cursor_visible = value->boolean != 0;
    if (prop == VTERM_PROP_ALTSCREEN) seen->alt_screen = value->boolean != 0;
    return 1;
}

int on_bell(void* user) {
    ++static_cast<Observed*>(user)->bells;
    return 1;
}

// One feed can bring several answers, so they are appended until `feed` collects them.
void on_output(const char* bytes, std::size_t length, void* user) {
    static_cast<Observed*>(user)->answer.append(bytes, length);
}

}  // namespace

// libvterm keeps the addresses of `callbacks` and `seen`, so both live here on the heap for as
// long as `vt` does.
struct VirtualTerminal::Impl {
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    VTermScreenCallbacks callbacks{};
    Observed seen;
};

// The callbacks are installed before the reset, so that the properties the reset reports already
// reach `seen`. Note that libvterm takes rows before columns.
VirtualTerminal::VirtualTerminal(int columns, int rows)
    : impl_(std::make_unique<Impl>()), columns_(columns), rows_(rows) {
    impl_->vt = vterm_new(rows, columns);
    vterm_set_utf8(impl_->vt, 1);
    vterm_output_set_callback(impl_->vt, on_output, &impl_->seen);
    impl_->screen = vterm_obtain_screen(impl_->vt);
    impl_->callbacks.settermprop = on_prop;
    impl_->callbacks.bell = on_bell;
    vterm_screen_set_callbacks(impl_->screen, &impl_->callbacks, &impl_->seen);
    // Without this libvterm keeps no separate alternate screen, and a program that switches to it
    // would draw over the normal one.
    vterm_screen_enable_altscreen(impl_->screen, 1);
    vterm_screen_reset(impl_->screen, 1);
}

VirtualTerminal::~VirtualTerminal() {
    // Frees the screen as well, which belongs to the VTerm.
    vterm_free(impl_->vt);
}

std::string VirtualTerminal::feed(std::string_view bytes) {
    vterm_input_write(impl_->vt, bytes.data(), bytes.size());
    vterm_screen_flush_damage(impl_->screen);
    // Hands over the answers gathered during this write and leaves the buffer empty, so no answer
    // is returned twice.
    return std::exchange(impl_->seen.answer, {});
}

void VirtualTerminal::resize(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
    vterm_set_size(impl_->vt, rows, columns);
    vterm_screen_flush_damage(impl_->screen);
}

// Positions outside the screen read as a blank in default colours instead of failing. Cell (1, 1)
// here is libvterm's (0, 0).
TermCell VirtualTerminal::cell(int row, int column) const {
    TermCell out;
    VTermScreenCell c{};
    if (row < 1 || row > rows_ || column < 1 || column > columns_ ||
        !vterm_screen_get_cell(impl_->screen, VTermPos{row - 1, column - 1}, &c)) {
        out.text = " ";
        return out;
    }
    // A cell can hold a base character followed by combining ones; a zero ends the list early.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i)
        console::append_utf8(out.text, static_cast<char32_t>(c.chars[i]));
    if (out.text.empty()) out.text = " ";
    out.fg = pc_colour(c.fg, true);
    out.bg = pc_colour(c.bg, false);
    out.bold = c.attrs.bold != 0;
    return out;
}

std::string VirtualTerminal::row_text(int row) const {
    std::string out;
    for (int c = 1; c <= columns_; ++c)
        out += cell(row, c).text;
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::string VirtualTerminal::screen_text() const {
    std::string out;
    for (int r = 1; r <= rows_; ++r) {
        out += row_text(r);
        if (r < rows_) out += '\n';
    }
    return out;
}

// Searches row by row, so text that wraps onto the next row is not found, nor are blanks at the
// end of a row, which `row_text` has cut.
bool VirtualTerminal::contains(std::string_view utf8) const {
    for (int r = 1; r <= rows_; ++r)
        if (row_text(r).find(utf8) != std::string::npos) return true;
    return false;
}

int VirtualTerminal::cursor_row() const {
    VTermPos pos{};
    // The cursor position belongs to libvterm's state layer, not to its screen, and counts from 0.
    vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
    return pos.row + 1;
}

int VirtualTerminal::cursor_column() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
    return pos.col + 1;
}

bool VirtualTerminal::cursor_visible() const {
    return impl_->seen.cursor_visible;
}
bool VirtualTerminal::alt_screen() const {
    return impl_->seen.alt_screen;
}
int VirtualTerminal::bells() const {
    return impl_->seen.bells;
}

// ---- ExitStatus ----

std::string to_string(const ExitStatus& status) {
    if (status.exited) return "exit status " + std::to_string(status.code);
    return "killed by signal " + std::to_string(status.signal) + " (" + ::strsignal(status.signal) +
           ")";
}

void PrintTo(const ExitStatus& status, std::ostream* out) {
    *out << to_string(status);
}

// Compares field by field, since a memcmp of the whole structure would also compare any padding
// bytes.
bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && a.c_line == b.c_line &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

// ---- PtySession ----

PtySession::PtySession(const std::string& program, PtyOptions options)
    : term_(std::make_unique<VirtualTerminal>(options.columns, options.rows)),
      answers_(options.answers) {
    // O_NOCTTY keeps the test process from taking the new terminal as its own controlling
    // terminal.
    master_ = high_fd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        ADD_FAILURE() << "cannot open a pseudo-terminal: " << std::strerror(errno);
        return;
    }
    char name[128] = {};
    if (::ptsname_r(master_, name, sizeof name) != 0) {
        ADD_FAILURE() << "ptsname_r: " << std::strerror(errno);
        return;
    }
    slave_ = high_fd(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (slave_ < 0) {
        ADD_FAILURE() << "cannot open " << name << ": " << std::strerror(errno);
        return;
    }
    // The size is set before the fork, so the program finds it right from its first query.
    winsize size{};
    size.ws_col = static_cast<unsigned short>(options.columns);
    size.ws_row = static_cast<unsigned short>(options.rows);
    ::ioctl(master_, TIOCSWINSZ, &size);
    ::tcgetattr(slave_, &before_);

    // Everything execve needs is built before the fork, because allocating memory in the child is
    // not async-signal-safe.
    std::vector<std::string> env = make_environment(options.env);
    std::vector<char*> envp = pointers(env);
    std::string path = program;
    std::vector<std::string> arguments = {program};
    arguments.insert(arguments.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv = pointers(arguments);

    pid_ = ::fork();
    if (pid_ < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return;
    }
    if (pid_ == 0) {
        // Only async-signal-safe calls from here on.
        reset_signals();
        // setsid comes first: only a session leader without a controlling terminal can take one.
        // Status 126 means that the setup failed, 127 that the program could not be executed.
        if (::setsid() < 0 || ::ioctl(slave_, TIOCSCTTY, 0) < 0) ::_exit(126);
        // `slave_` is above 2 thanks to `high_fd`, so each dup2 makes a real copy without
        // close-on-exec. On equal descriptors dup2 does nothing, and exec would then close the
        // stream.
        if (::dup2(slave_, 0) < 0 || ::dup2(slave_, 1) < 0 || ::dup2(slave_, 2) < 0) ::_exit(126);
        if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
        ::execve(path.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtySession::~PtySession() {
    // Once the status has been collected the pid may belong to another process, so the kill is
    // sent only while `status_` is empty.
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        int raw = 0;
        // Waits until the killed program is reaped, so no zombie stays behind; a wait interrupted
        // by a signal is started again.
        while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
        }
    }
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
}

void PtySession::send(std::string_view bytes) {
    ASSERT_GE(master_, 0) << "the master side is closed";
    while (!bytes.empty()) {
        // The master is non-blocking, so a write may take only part of the bytes; the rest goes
        // round the loop again.
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // The program reads slowly: take its output meanwhile so neither side blocks.
            pump(5ms);
        } else {
            ADD_FAILURE() << "write to the terminal: " << std::strerror(errno);
            return;
        }
    }
}

bool PtySession::pump(std::chrono::milliseconds wait) {
    // With the master closed this still waits out `wait`, so that loops calling it do not spin.
    if (master_ < 0) {
        ::poll(nullptr, 0, ms(wait));
        return false;
    }
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, ms(wait)) <= 0 || (p.revents & POLLIN) == 0) return false;
    bool got = false;
    char buffer[4096];
    for (;;) {
        // Reads until the non-blocking master has nothing more, so one call takes in everything
        // that is waiting.
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) break;
        got = true;
        const std::string_view chunk(buffer, static_cast<std::size_t>(n));
        bytes_received_ += chunk.size();
        output_ += chunk;
        // The chunk is fed even when `answers_` is false; the answer is then simply not sent.
        const std::string answer = term_->feed(chunk);
        // An answer that cannot be written is dropped.
        if (answers_ && !answer.empty() && ::write(master_, answer.data(), answer.size()) < 0)
            continue;
    }
    return got;
}

// The condition is checked before the first read and again after the last one, so a timeout of 0
// still tests it once.
bool PtySession::wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        const auto remaining = left(deadline);
        if (remaining.count() <= 0) return false;
        // Waits in slices of at most 20 ms, so a condition that does not depend on output, such as
        // a file appearing, is noticed too.
        pump(std::min(remaining, std::chrono::milliseconds(20)));
    }
}

bool PtySession::wait_for_text(std::string_view utf8, std::chrono::milliseconds timeout) {
    return wait_for([&] { return term_->contains(utf8); }, timeout);
}

bool PtySession::settle(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (left(deadline).count() > 0) {
        // While keys are unread there is no point in timing silence; short reads keep the program
        // from blocking on its own output.
        if (unread_input() > 0) {
            pump(5ms);
            continue;
        }
        // Keys written to the terminal reach its input queue a moment later, on a loaded
        // machine much later: keys seen there after a quiet spell are waited for too.
        if (!pump(std::min(quiet, std::max(left(deadline), std::chrono::milliseconds(0)))) &&
            unread_input() == 0)
            return true;
    }
    return false;
}

// `pump` returns as soon as output arrives, so every burst of drawing starts the quiet period
// afresh.
bool PtySession::quiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (left(deadline).count() > 0)
        if (!pump(std::min(quiet, std::max(left(deadline), std::chrono::milliseconds(0)))))
            return true;
    return false;
}

// Asks the slave side, whose input queue holds the typed keys; reads as 0 when it is not open or
// the query fails.
std::size_t PtySession::unread_input() const {
    int unread = 0;
    if (slave_ < 0 || ::ioctl(slave_, TIOCINQ, &unread) != 0) return 0;
    return static_cast<std::size_t>(unread);
}

void PtySession::resize(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    if (master_ >= 0) ::ioctl(master_, TIOCSWINSZ, &size);
    // The terminal model changes along with the kernel's size, so the program's redraw is
    // interpreted at the new width and height.
    term_->resize(columns, rows);
}

void PtySession::send_signal(int signal) {
    if (pid_ > 0 && !status_) ::kill(pid_, signal);
}

void PtySession::suspend_output() {
    if (slave_ >= 0) ::tcflow(slave_, TCOOFF);
}

void PtySession::close_master() {
    if (master_ >= 0) ::close(master_);
    // Marks the side as closed, so that the destructor does not close it again, `pump` only waits
    // and `send` fails the test.
    master_ = -1;
}

// A process can be reaped only once, so a status that this method or `running` has already
// collected is returned from `status_`.
std::optional<ExitStatus> PtySession::wait_exit(std::chrono::milliseconds timeout) {
    if (status_) return status_;
    if (pid_ <= 0) return std::nullopt;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int raw = 0;
        const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
        if (done == pid_) {
            status_ = decode_status(raw);
            // Takes in what the program wrote just before it ended, so the screen shows its last
            // output.
            while (pump(0ms)) {
            }
            return status_;
        }
        const auto remaining = left(deadline);
        if (remaining.count() <= 0) return std::nullopt;
        // Reading while waiting matters: a program blocked on a full terminal buffer could never
        // reach its exit.
        pump(std::min(remaining, std::chrono::milliseconds(10)));
    }
}

// More than a query: when the program has ended this reaps it and stores the status for
// `wait_exit`.
bool PtySession::running() {
    if (status_ || pid_ <= 0) return false;
    int raw = 0;
    if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
        status_ = decode_status(raw);
        return false;
    }
    return true;
}

// All fields are zero when the slave side was never opened.
termios PtySession::termios_now() const {
    termios now{};
    if (slave_ >= 0) ::tcgetattr(slave_, &now);
    return now;
}

// ---- without a terminal ----

PlainRun run_without_terminal(const std::string& program, const EnvChanges& env_changes,
                              std::chrono::milliseconds timeout) {
    return run_without_terminal(program, std::vector<std::string>{}, env_changes, timeout);
}

PlainRun run_without_terminal(const std::string& program, const std::vector<std::string>& args,
                              const EnvChanges& env_changes, std::chrono::milliseconds timeout) {
    PlainRun run;
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return run;
    }
    // All pipe ends are moved above 2, so that the child's dup2 calls cannot overwrite one that is
    // still needed.
    std::array<int, 2> readers = {high_fd(out[0]), high_fd(err[0])};
    const int out_writer = high_fd(out[1]);
    const int err_writer = high_fd(err[1]);
    const int null_in = high_fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    std::vector<std::string> env = make_environment(env_changes);
    std::vector<char*> envp = pointers(env);
    std::vector<std::string> arguments = {program};
    arguments.insert(arguments.end(), args.begin(), args.end());
    std::vector<char*> argv = pointers(arguments);

    const pid_t pid = ::fork();
    if (pid == 0) {
        // The new session has no controlling terminal, so the program cannot reach the test's own
        // through /dev/tty.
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
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        ::close(readers[0]);
        ::close(readers[1]);
        return run;
    }
    const auto deadline = Clock::now() + timeout;
    std::array<std::string*, 2> into = {&run.standard_output, &run.standard_error};
    // Both pipes are read together, since a program blocked on one full pipe would never close the
    // other. The parent has closed its copies of the write ends, so a read of 0 means that no
    // process holds that pipe open for writing any more.
    while (readers[0] >= 0 || readers[1] >= 0) {
        // A finished reader is -1, which poll skips.
        std::array<pollfd, 2> p = {pollfd{readers[0], POLLIN, 0}, pollfd{readers[1], POLLIN, 0}};
        if (::poll(p.data(), p.size(), ms(left(deadline))) <= 0) break;
        for (std::size_t i = 0; i < p.size(); ++i) {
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
    run.output = run.standard_output + run.standard_error;
    int raw = 0;
    bool killed = false;
    // Closed pipes do not prove that the program has ended, so it is polled every 10 ms. Past the
    // deadline it is killed once, and the loop goes on until it is reaped.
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
