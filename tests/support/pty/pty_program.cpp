// See pty_program.hpp.
#include "pty_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>

namespace testing_support {
namespace {

using Clock = PtyProgram::Clock;

// Starts a program on a pseudo-terminal and plays the terminal's part: pump reads the master side,
// take hands the bytes to the virtual terminal and writes its answers back. The waiting calls are
// loops around pump, so output is taken and requests are answered only while one of them, or a
// blocked send, is running. The slave side stays open here too, for reading modes and the input
// queue. Once the child has been reaped, status_ holds its end and the pid is no longer signalled
// or waited for.
int ms(std::chrono::milliseconds d) {
    return static_cast<int>(std::max<long long>(0, d.count()));
}

// Part of a millisecond is cut off, so 0.4 ms left counts as none.
std::chrono::milliseconds left(Clock::time_point deadline) {
    return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()),
                    std::chrono::milliseconds(0));
}

}  // namespace

// Compares field by field, as padding inside the structure could differ between equal modes.
bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && a.c_line == b.c_line &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

// A step that fails before or at the fork is told through fail() and ends the constructor early,
// so the object exists without a running program. The later calls test master_, slave_ and pid_
// for that case.
PtyProgram::PtyProgram(const std::string& program, PtyOptions options)
    : term_(std::make_unique<VirtualTerminal>(options.columns, options.rows)),
      on_failure_(std::move(options.on_failure)),
      answers_(options.answers),
      replies_(std::move(options.replies)) {
    master_ = high_fd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        fail(std::string("cannot open a pseudo-terminal: ") + std::strerror(errno));
        return;
    }
    char name[128] = {};
    if (::ptsname_r(master_, name, sizeof name) != 0) {
        fail(std::string("ptsname_r: ") + std::strerror(errno));
        return;
    }
    // While this descriptor is open, the master does not report a hangup when the program exits,
    // and its last output can still be read.
    slave_ = high_fd(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (slave_ < 0) {
        fail(std::string("cannot open ") + name + ": " + std::strerror(errno));
        return;
    }
    // The size is set before the fork, so the program finds it right from its first look.
    winsize size{};
    size.ws_col = static_cast<unsigned short>(options.columns);
    size.ws_row = static_cast<unsigned short>(options.rows);
    ::ioctl(master_, TIOCSWINSZ, &size);
    ::tcgetattr(slave_, &before_);

    // Built before the fork, because the child may not allocate memory between fork and execve.
    std::vector<std::string> env = make_environment(options.env, options.inherit_environment);
    std::vector<char*> envp = pointers(env);
    std::vector<std::string> arguments = {program};
    arguments.insert(arguments.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv = pointers(arguments);

    pid_ = ::fork();
    if (pid_ < 0) {
        fail(std::string("fork: ") + std::strerror(errno));
        return;
    }
    if (pid_ == 0) {
        // Only async-signal-safe calls from here on.
        reset_signals();
        // Only a session leader can take a controlling terminal, so setsid comes first. Status 126
        // means the setup failed, 127 that execve did.
        if (::setsid() < 0 || ::ioctl(slave_, TIOCSCTTY, 0) < 0) ::_exit(126);
        // dup2 leaves close-on-exec off on the copies, so they survive execve. That holds because
        // high_fd moved the slave above 2: duplicating a descriptor onto itself would keep the
        // flag.
        if (::dup2(slave_, 0) < 0 || ::dup2(slave_, 1) < 0 || ::dup2(slave_, 2) < 0) ::_exit(126);
        if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyProgram::~PtyProgram() {
    // Once the child is reaped its pid may belong to another process, so a known status rules out
    // the kill.
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        int raw = 0;
        while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
        }
    }
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
}

void PtyProgram::fail(const std::string& what) {
    if (on_failure_)
        on_failure_(what);
    else
        std::fprintf(stderr, "%s\n", what.c_str());
}

void PtyProgram::send(std::string_view bytes) {
    if (master_ < 0) {
        fail("the master side is closed");
        return;
    }
    while (!bytes.empty()) {
        // A write may take only part of the bytes; the rest goes round again.
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // The program reads slowly: take its output meanwhile so neither side blocks.
            pump(5ms);
        } else {
            fail(std::string("write to the terminal: ") + std::strerror(errno));
            return;
        }
    }
}

// Starts with no credit, so the first byte also has to wait its turn. A rate of zero or less lifts
// the limit.
void PtyProgram::read_at_rate(double bytes_per_second) {
    rate_ = bytes_per_second;
    budget_ = 0;
    budget_at_ = Clock::now();
}

std::size_t PtyProgram::allowance() {
    if (rate_ <= 0) return std::numeric_limits<std::size_t>::max();
    const auto now = Clock::now();
    // Credit is capped at a hundredth of a second's worth, but at least one byte: 96 bytes at a
    // rate of 9600, 1 byte at a rate of 50. A long pause therefore does not let a flood through
    // afterwards.
    const double burst = std::max(1.0, rate_ / 100);
    budget_ =
        std::min(burst, budget_ + rate_ * std::chrono::duration<double>(now - budget_at_).count());
    budget_at_ = now;
    // Only whole bytes are granted; the fraction stays in budget_ and counts towards the next one.
    return static_cast<std::size_t>(std::floor(budget_));
}

bool PtyProgram::read_some(std::chrono::milliseconds wait) {
    return pump(wait);
}

// Returns true if at least one byte was read. It waits up to `wait` for the first byte, then takes
// what is there without waiting for more.
bool PtyProgram::pump(std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    // The wait is spent even with the master closed, so the loops that call this do not spin.
    if (master_ < 0) {
        ::poll(nullptr, 0, ms(wait));
        return false;
    }
    std::size_t room = allowance();
    while (room == 0) {
        // A slow terminal takes nothing until its next byte is due.
        const auto due = std::chrono::duration<double>((1.0 - budget_) / rate_);
        if (Clock::now() + due > deadline) {
            std::this_thread::sleep_until(deadline);
            return false;
        }
        std::this_thread::sleep_for(due);
        room = allowance();
    }
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, ms(left(deadline))) <= 0 || (p.revents & POLLIN) == 0) return false;
    bool got = false;
    char buffer[4096];
    // Without a rate `room` never shrinks, and the loop ends when the non-blocking read finds
    // nothing more.
    while (room > 0) {
        const ssize_t n = ::read(master_, buffer, std::min(room, sizeof buffer));
        if (n <= 0) break;
        last_read_at_ = Clock::now();
        got = true;
        if (rate_ > 0) {
            budget_ -= static_cast<double>(n);
            room -= static_cast<std::size_t>(n);
        }
        take(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    return got;
}

// Records the bytes, then feeds them to the virtual terminal. Without replies_ the terminal's own
// answers are sent; with it those are ignored and reply_to supplies the text.
void PtyProgram::take(std::string_view chunk) {
    bytes_received_ += chunk.size();
    output_ += chunk;
    // An answer that cannot be written is dropped.
    auto answer = [&](const std::string& text) {
        if (answers_ && !text.empty() && ::write(master_, text.data(), text.size()) < 0) return;
    };
    const std::vector<FoundRequest> requests = scanner_.scan(chunk);
    if (!replies_) {
        answer(term_->feed(chunk));
        return;
    }
    // Each request is answered once the terminal has read up to it, in order.
    std::size_t fed = 0;
    // Cursor replies depend on this order. With requests ending at 4 and 7 in a chunk of 10, the
    // terminal gets bytes 0 to 3, then 4 to 6, each followed by a reply, and the last three after
    // the loop.
    for (const FoundRequest& found : requests) {
        term_->feed(chunk.substr(fed, found.end - fed));
        fed = found.end;
        answer(reply_to(found.request, *replies_, term_->cursor_row(), term_->cursor_column()));
    }
    term_->feed(chunk.substr(fed));
}

bool PtyProgram::wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Tested before the deadline, so a timeout of zero still checks once.
        if (done()) return true;
        const auto remaining = left(deadline);
        if (remaining.count() <= 0) return false;
        // Short slices let a condition that does not depend on output be noticed within about 20
        // ms.
        pump(std::min(remaining, std::chrono::milliseconds(20)));
    }
}

bool PtyProgram::wait_for_text(std::string_view utf8, std::chrono::milliseconds timeout) {
    return wait_for([&] { return term_->contains(utf8); }, timeout);
}

// Succeeds when the program has read all its input and then written nothing for a quiet spell.
// Output during the spell starts it over.
bool PtyProgram::settle(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (left(deadline).count() > 0) {
        if (unread_input() > 0) {
            pump(5ms);
            continue;
        }
        // Keys written to the terminal reach its input queue a moment later, on a loaded
        // machine much later: keys seen there after a quiet spell are waited for too.
        if (!pump(std::min(quiet, left(deadline))) && unread_input() == 0) return true;
    }
    return false;
}

// Looks at output alone; unlike settle, it can succeed with keys still unread.
bool PtyProgram::quiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (left(deadline).count() > 0)
        if (!pump(std::min(quiet, left(deadline)))) return true;
    return false;
}

std::size_t PtyProgram::unread_input() const {
    int unread = 0;
    if (slave_ < 0 || ::ioctl(slave_, TIOCINQ, &unread) != 0) return 0;
    return static_cast<std::size_t>(unread);
}

// The kernel's size and the virtual terminal's must change together, or the program would draw for
// a screen other than the one kept here. The kernel tells the foreground processes by SIGWINCH.
void PtyProgram::resize(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    if (master_ >= 0) ::ioctl(master_, TIOCSWINSZ, &size);
    term_->resize(columns, rows);
}

void PtyProgram::send_signal(int signal) {
    if (pid_ > 0 && !status_) ::kill(pid_, signal);
}

void PtyProgram::suspend_output() {
    if (slave_ >= 0) ::tcflow(slave_, TCOOFF);
}

void PtyProgram::close_master() {
    if (master_ >= 0) ::close(master_);
    // The -1 keeps pump, send and the destructor from using a closed descriptor number.
    master_ = -1;
}

std::optional<ExitStatus> PtyProgram::wait_exit(std::chrono::milliseconds timeout) {
    if (status_) return status_;
    if (pid_ <= 0) return std::nullopt;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int raw = 0;
        const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
        if (done == pid_) {
            status_ = decode_status(raw);
            // What the program wrote just before it ended may still be queued, so it is taken
            // before the status is returned.
            while (pump(0ms)) {
            }
            return status_;
        }
        const auto remaining = left(deadline);
        if (remaining.count() <= 0) return std::nullopt;
        // Reading goes on during the wait, as a program blocked on a full terminal would never get
        // to exit.
        pump(std::min(remaining, std::chrono::milliseconds(10)));
    }
}

bool PtyProgram::running() {
    if (status_ || pid_ <= 0) return false;
    int raw = 0;
    if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
        // waitpid gives a status only once, so it is stored for a later wait_exit.
        status_ = decode_status(raw);
        return false;
    }
    return true;
}

// Read from the slave side held here, so it also works after the program has ended; all zero if
// the slave was not opened.
termios PtyProgram::termios_now() const {
    termios now{};
    if (slave_ >= 0) ::tcgetattr(slave_, &now);
    return now;
}

}  // namespace testing_support
