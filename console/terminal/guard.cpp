// See guard.hpp. Signal handlers only use async-signal-safe calls (write, poll,
// clock_gettime, tcgetattr, tcsetattr, tcflow, tcgetpgrp, sigaction, sigprocmask,
// raise, _exit) on the static copy below, and a running child's route, which keeps to
// the same.
#include "terminal/guard.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "sys/stop_here.hpp"

namespace console {
namespace {

// Alternate screen on. The cursor and colours are the frame writer's to set.
constexpr char enter_bytes[] = "\x1b[?1049h";
// Plain attributes, cursor shown, main screen back (with the cursor where it was).
constexpr char restore_bytes[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
// The same before the first frame has switched to the alternate screen.
constexpr char restore_main_bytes[] = "\x1b[0m\x1b[?25h";

enum Mode : int {
    given_back = 0,
    owned = 1,    // raw mode, alternate screen
    stopped = 2,  // given back for a stop (SIGTSTP), to be taken again when in front
};

// How long a handler's write may wait for a terminal that takes no more: the handler
// must end, and a terminal nobody reads would hold it for ever.
constexpr int handler_patience_ms = 500;

constexpr std::array<int, 4> exit_signals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr std::array<int, 5> crash_signals = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL};
constexpr std::array<int, 3> job_signals = {SIGTSTP, SIGCONT, SIGWINCH};

// The signals whose handlers touch the copy below: held while a handler runs, so that
// handlers go one at a time, and while the normal code changes the terminal. SIGTTOU is
// held too, so that a program in the background restores instead of stopping.
// Built on first use, not at static initialisation, so that a guard taken from another
// file's static initialiser still gets it.
const sigset_t& handler_mask() {
    static const sigset_t mask = [] {
        sigset_t m;
        sigemptyset(&m);
        for (int s : job_signals)
            sigaddset(&m, s);
        for (int s : exit_signals)
            sigaddset(&m, s);
        sigaddset(&m, SIGTTOU);
        return m;
    }();
    return mask;
}

// What the handlers need, set up before any handler is installed.
struct SignalCopy {
    int input = -1;
    // Every write goes here: a description of the terminal of our own, non-blocking, so
    // that a wait for it can be bounded without changing the one the user's shell shares.
    int out = -1;
    int wake_write = -1;
    termios found{};
    termios raw{};
    volatile sig_atomic_t mode = given_back;
    // The alternate screen is on: switched by the first frame, or by taking back.
    volatile sig_atomic_t screen_on = 0;
    // The child room's part of the signals while a child runs.
    std::atomic<const ChildRoute*> child = nullptr;
    // Exchanged by the normal code without blocking signals: a poll loop pays nothing.
    std::atomic<int> resized = 0;
    std::atomic<int> resumed = 0;
    // Continued after a stop while still in the background (`bg`).
    std::atomic<int> behind = 0;
};
static_assert(std::atomic<int>::is_always_lock_free &&
                  std::atomic<const ChildRoute*>::is_always_lock_free,
              "used from signal handlers");
SignalCopy copy;

struct Saved {
    int signal;
    struct sigaction action;
};
std::array<Saved, exit_signals.size() + crash_signals.size() + job_signals.size() + 1>
    saved_actions;
bool handlers_installed = false;
bool atexit_registered = false;
// Room for the crash handlers when the fault is a stack overflow. Placed after the rest of
// the zeroed data (.lbss follows .bss), which a start touches: between them it spread
// those pages apart.
[[gnu::section(".lbss.crash_stack")]] alignas(16) std::array<char, 64 * 1024> crash_stack;

void wake() {
    const char byte = 1;
    // A full pipe already wakes the reader.
    if (::write(copy.wake_write, &byte, 1) < 0) return;
}

long now_ms() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Writes all of `bytes` to the terminal. One that takes no more is waited for: from a
// handler (`patience` >= 0) that many milliseconds at most, then the rest is dropped;
// otherwise as long as it takes, with the signal mask `open` while waiting (null: the
// mask as it is), so that an exit signal always gets through.
bool write_out(std::string_view bytes, int patience, const sigset_t* open) {
    const long deadline = now_ms() + patience;
    while (!bytes.empty()) {
        const ssize_t n = ::write(copy.out, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || errno != EAGAIN) return false;
        timespec wait{};
        if (patience >= 0) {
            const long left = deadline - now_ms();
            if (left <= 0) return false;
            wait.tv_sec = left / 1000;
            wait.tv_nsec = (left % 1000) * 1000000;
        }
        pollfd p{copy.out, POLLOUT, 0};
        const int ready = ::ppoll(&p, 1, patience >= 0 ? &wait : nullptr, open);
        if (ready < 0 && errno != EINTR) return false;
        if (ready > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
    }
    return true;
}

// From a handler or with the signals blocked: the terminal as found. SIGTTOU is blocked
// meanwhile so that a program in the background restores instead of stopping.
void write_restore(int patience, const sigset_t* open) {
    if (copy.screen_on != 0)
        write_out({restore_bytes, sizeof restore_bytes - 1}, patience, open);
    else
        write_out({restore_main_bytes, sizeof restore_main_bytes - 1}, patience, open);
    copy.screen_on = 0;
}

void restore_now(int patience, const sigset_t* open = nullptr) {
    const int mode = copy.mode;
    if (mode == given_back || mode == stopped) return;
    write_restore(patience, open);
    ::tcsetattr(copy.input, TCSANOW, &copy.found);
    copy.mode = given_back;
}

// The first take leaves the switch to the alternate screen to the first frame, so that
// the terminal goes from the user's shell to the full screen in one write.
enum class Switch { now, with_first_frame };

void enter_now(int patience, const sigset_t* open = nullptr, Switch screen = Switch::now) {
    ::tcsetattr(copy.input, TCSANOW, &copy.raw);
    // A Ctrl+S typed while the terminal was the user's shell's leaves its output stopped:
    // every write would wait for a Ctrl+Q that nobody knows to type.
    ::tcflow(copy.input, TCOON);
    copy.mode = owned;
    if (screen == Switch::now) {
        // Marked before the write: a signal in between then sends one needless "leave".
        copy.screen_on = 1;
        write_out({enter_bytes, sizeof enter_bytes - 1}, patience, open);
    }
}

// After a stop, the terminal is taken again only by the foreground job: a job resumed
// in the background leaves the user's shell alone until it comes to the front. A child
// stopped with this program goes on with it. False while in the background.
bool take_if_in_front() {
    const int mode = copy.mode;
    if (mode != owned && mode != stopped) return true;
    if (::tcgetpgrp(copy.input) != ::getpgrp()) return false;
    enter_now(handler_patience_ms);
    if (const ChildRoute* child = copy.child) child->stop(false);
    copy.resumed = 1;
    wake();
    return true;
}

// A `bg` continues the job without the terminal, and the `fg` after it sends no
// SIGCONT to a job that runs: the normal code is woken to stop until it is in front.
void take_or_note_behind() {
    if (take_if_in_front() || copy.mode != stopped) return;
    copy.behind = 1;
    wake();
}

// A child that outlived this program would go on running with nobody to answer it.
void end_child_now() {
    if (const ChildRoute* child = copy.child.exchange(nullptr)) child->end();
}

// The terminal's own Ctrl+C and Ctrl+\, as its line discipline sent them: while a child
// runs they may be the child's. The same signal sent by another process ends this
// program and the child, as every exit signal does.
bool from_the_terminal(int signal, const siginfo_t* info) {
    return (signal == SIGINT || signal == SIGQUIT) && info != nullptr && info->si_code == SI_KERNEL;
}

void on_exit_signal(int signal, siginfo_t* info, void*) {
    const int saved_errno = errno;
    const ChildRoute* child = copy.child;
    if (child != nullptr && from_the_terminal(signal, info) && child->interrupt(signal)) {
        wake();
        errno = saved_errno;
        return;
    }
    end_child_now();
    restore_now(handler_patience_ms);
    ::_exit(128 + signal);
}

void on_crash(int signal) {
    // SA_RESETHAND and SA_NODEFER: the default action is back, and this raise takes it.
    end_child_now();
    restore_now(handler_patience_ms);
    ::raise(signal);
}

void on_stop(int) {
    const int saved_errno = errno;
    if (copy.mode == owned) {
        write_restore(handler_patience_ms, nullptr);
        ::tcsetattr(copy.input, TCSANOW, &copy.found);
        copy.mode = stopped;
    }
    if (const ChildRoute* child = copy.child) child->stop(true);
    // In an orphaned process group this returns at once: the terminal is then taken
    // again below.
    stop_here();
    take_or_note_behind();
    errno = saved_errno;
}

void on_continue(int) {
    const int saved_errno = errno;
    take_or_note_behind();
    errno = saved_errno;
}

void on_child(int) {
    const int saved_errno = errno;
    wake();
    errno = saved_errno;
}

void on_resize(int) {
    const int saved_errno = errno;
    copy.resized = 1;
    wake();
    errno = saved_errno;
}

void restore_at_exit() {
    restore_now(handler_patience_ms);
}

void install(int signal, void (*handler)(int), int flags, std::size_t slot,
             void (*with_info)(int, siginfo_t*, void*) = nullptr) {
    struct sigaction action {};
    if (with_info != nullptr)
        action.sa_sigaction = with_info;
    else
        action.sa_handler = handler;
    action.sa_flags = flags | (with_info != nullptr ? SA_SIGINFO : 0);
    action.sa_mask = handler_mask();
    saved_actions[slot].signal = signal;
    ::sigaction(signal, &action, &saved_actions[slot].action);
}

void install_handlers() {
    stack_t stack{};
    stack.ss_sp = crash_stack.data();
    stack.ss_size = crash_stack.size();
    ::sigaltstack(&stack, nullptr);
    std::size_t slot = 0;
    for (int s : exit_signals)
        install(s, nullptr, 0, slot++, on_exit_signal);
    for (int s : crash_signals)
        install(s, on_crash, SA_RESETHAND | SA_NODEFER | SA_ONSTACK, slot++);
    install(SIGTSTP, on_stop, SA_RESTART, slot++);
    install(SIGCONT, on_continue, SA_RESTART, slot++);
    install(SIGWINCH, on_resize, SA_RESTART, slot++);
    install(SIGCHLD, on_child, SA_RESTART | SA_NOCLDSTOP, slot++);
    handlers_installed = true;
}

void remove_handlers() {
    if (!handlers_installed) return;
    for (const Saved& s : saved_actions)
        ::sigaction(s.signal, &s.action, nullptr);
    handlers_installed = false;
}

// Blocks the signals whose handlers read the copy, for as long as it lives, so that the
// normal code and a handler never change the terminal at the same time.
// Taking the terminal leaves SIGTTOU open: from the background it stops the program
// until it is in front, as job control means; giving it back never waits.
enum class FromBackground { restore, wait_until_in_front };

class SignalsHeld {
  public:
    explicit SignalsHeld(FromBackground background = FromBackground::restore) {
        sigset_t held = handler_mask();
        if (background == FromBackground::wait_until_in_front) sigdelset(&held, SIGTTOU);
        ::sigprocmask(SIG_BLOCK, &held, &before_);
        ::sigprocmask(SIG_BLOCK, nullptr, &exits_open_);
        for (int s : exit_signals)
            sigdelset(&exits_open_, s);
    }
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

    // The mask while a write waits: an exit signal ends the program even then.
    const sigset_t* exits_open() const { return &exits_open_; }

  private:
    sigset_t before_;
    sigset_t exits_open_;
};

termios raw_from(const termios& found) {
    termios raw = found;
    // As cfmakeraw, except ISIG: Ctrl+C, Ctrl+\ and Ctrl+Z stay signals, so they work
    // even while the program is busy. IXON off, so Ctrl+S does not freeze the output.
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    // A read never waits: it is made only when poll or FIONREAD saw input, and a signal key
    // (Ctrl+Z, Ctrl+C) flushes that input, which would leave a waiting read stuck with
    // the stop held until the next key.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    return raw;
}

constexpr int open_for_output = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_rdev == b.st_rdev;
}

// A pseudo-terminal's slave is /dev/pts/N, N its minor number: half the cost of the same
// open through /proc, which a new process pays in full. The name is opened only
// when it is the very file `output` is (another terminal's slave, opened and closed,
// could be hung up by that), and checked again once open.
int reopen_pseudo_terminal(int output) {
    constexpr unsigned pts_major = 136;
    struct stat found {};
    if (::fstat(output, &found) != 0 || !S_ISCHR(found.st_mode) ||
        major(found.st_rdev) != pts_major)
        return -1;
    const std::string path = "/dev/pts/" + std::to_string(minor(found.st_rdev));
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0 || !same_file(named, found)) return -1;
    const int fd = ::open(path.c_str(), open_for_output);
    struct stat opened {};
    if (fd >= 0 && ::fstat(fd, &opened) == 0 && same_file(opened, found)) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

// A description of the terminal of our own for writing, non-blocking. Where none can be
// opened, a copy of the descriptor: its writes may block, as they always did.
int private_output(int output) {
    if (const int fd = reopen_pseudo_terminal(output); fd >= 0) return fd;
    const std::string path = "/proc/self/fd/" + std::to_string(output);
    // The same file as `output`, which the caller has found to be a terminal.
    const int fd = ::open(path.c_str(), open_for_output);
    if (fd >= 0) return fd;
    return ::fcntl(output, F_DUPFD_CLOEXEC, 3);
}

}  // namespace

std::unique_ptr<TerminalGuard> TerminalGuard::take(int input, int output, std::string& why) {
    termios found{};
    if (::tcgetattr(input, &found) != 0) {
        why = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
        return nullptr;
    }
    return take(input, output, found, why);
}

std::unique_ptr<TerminalGuard> TerminalGuard::take(int input, int output, const termios& found,
                                                   std::string& why) {
    assert(copy.input < 0 && "one terminal guard at a time");
    const int out = private_output(output);
    if (out < 0) {
        why = std::string("cannot write to the terminal: ") + std::strerror(errno);
        return nullptr;
    }
    copy.input = input;
    copy.out = out;
    copy.wake_write = -1;
    copy.found = found;
    copy.raw = raw_from(found);
    copy.mode = given_back;
    copy.child = nullptr;
    install_handlers();
    if (!atexit_registered) {
        // A program that calls exit() from deep inside still gives the terminal back.
        std::atexit(restore_at_exit);
        atexit_registered = true;
    }
    std::unique_ptr<TerminalGuard> guard(new TerminalGuard(input, output));
    {
        SignalsHeld held(FromBackground::wait_until_in_front);
        enter_now(-1, held.exits_open(), Switch::with_first_frame);
    }
    return guard;
}

int TerminalGuard::wake_fd() {
    // Made at the first wait, after the first frame: a signal before it has left its
    // mark in the flags, which every wait looks at first, and one that comes while it is
    // made is passed on to it.
    if (wake_read_ >= 0) return wake_read_;
    int wake_pipe[2];
    if (::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    wake_read_ = wake_pipe[0];
    copy.wake_write = wake_pipe[1];
    if (copy.resized.load() != 0 || copy.resumed.load() != 0 || copy.behind.load() != 0) wake();
    return wake_read_;
}

TerminalGuard::~TerminalGuard() {
    give_back();
    remove_handlers();
    if (wake_read_ >= 0) ::close(wake_read_);
    if (copy.wake_write >= 0) ::close(copy.wake_write);
    ::close(copy.out);
    copy.input = copy.out = copy.wake_write = -1;
    copy.resized = 0;
    copy.resumed = 0;
    copy.behind = 0;
}

void TerminalGuard::give_back() {
    SignalsHeld held;
    restore_now(-1, held.exits_open());
}

void TerminalGuard::take_back() {
    SignalsHeld held(FromBackground::wait_until_in_front);
    enter_now(-1, held.exits_open());
}

void TerminalGuard::take_when_in_front() {
    SignalsHeld held(FromBackground::wait_until_in_front);
    if (copy.mode != stopped) return;
    // Stops the job as the terminal stops one in the background that wants it; the
    // SIGCONT of `fg` goes on from here. An orphaned job is not stopped: it waits, drawing
    // nothing, for a continue that finds it in front.
    if (::tcgetpgrp(copy.input) != ::getpgrp()) ::kill(0, SIGTTOU);
    take_if_in_front();
}

void TerminalGuard::route_to_child(const ChildRoute* route) {
    SignalsHeld held;
    copy.child = route;
}

const termios& TerminalGuard::found_modes() const {
    return copy.found;
}

bool TerminalGuard::write(std::string_view bytes) {
    return write_out(bytes, -1, nullptr);
}

void TerminalGuard::open_screen(std::string& out) {
    if (copy.screen_on != 0 || copy.mode != Mode::owned) return;
    out.insert(0, enter_bytes, sizeof enter_bytes - 1);
    // Marked before the write: a signal in between then sends one needless "leave",
    // rather than leaving the user's shell on the alternate screen.
    copy.screen_on = 1;
}

bool TerminalGuard::owned() const {
    return copy.mode == Mode::owned;
}

TerminalGuard::Events TerminalGuard::events() {
    Events e;
    e.resized = copy.resized.exchange(0) != 0;
    e.resumed = copy.resumed.exchange(0) != 0;
    e.behind = copy.behind.exchange(0) != 0;
    return e;
}

void TerminalGuard::drain_wake() {
    char drain[64];
    while (wake_read_ >= 0 && ::read(wake_read_, drain, sizeof drain) > 0) {
    }
}

void TerminalGuard::hang_up() {
    {
        SignalsHeld held;
        end_child_now();
        restore_now(handler_patience_ms);
    }
    ::_exit(128 + SIGHUP);
}

void TerminalGuard::interrupt() {
    {
        SignalsHeld held;
        end_child_now();
        restore_now(-1, held.exits_open());
    }
    ::_exit(128 + SIGINT);
}

}  // namespace console
