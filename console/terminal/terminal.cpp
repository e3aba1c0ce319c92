// See terminal.hpp.
#include "terminal/terminal.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "sys/typed_ahead.hpp"
#include "terminal/traits.hpp"

extern char** environ;

namespace console {
namespace {

using Millis = std::chrono::milliseconds;

Millis now() {
    return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

int to_poll_timeout(Millis m) {
    return static_cast<int>(std::max<Millis::rep>(0, m.count()));
}

}  // namespace

std::unique_ptr<Terminal> Terminal::open(std::string& why) {
    why = terminal_refusal(::isatty(STDIN_FILENO) == 1, ::isatty(STDOUT_FILENO) == 1,
                           std::getenv("TERM"));
    if (!why.empty()) return nullptr;
    auto guard = TerminalGuard::take(STDIN_FILENO, STDOUT_FILENO, why);
    if (!guard) return nullptr;
    return std::unique_ptr<Terminal>(new Terminal(std::move(guard), traits_from_environment()));
}

Terminal::Terminal(std::unique_ptr<TerminalGuard> guard, TerminalTraits traits)
    : guard_(std::move(guard)), writer_(traits) {
    read_size();
}

Terminal::~Terminal() = default;

void Terminal::release() {
    if (released_) return;
    guard_->give_back();
    released_ = true;
}

void Terminal::present(const Screen& screen) {
    if (released_) return;
    take_events();
    // Stopped and resumed in the background: the terminal is the shell's for now.
    if (!guard_->owned()) return;
    if (!repaint_ && screen.generation() == shown_generation_ && !beep_) return;
    std::string out;
    writer_.frame(screen, out);
    if (beep_) out += '\a';
    beep_ = false;
    repaint_ = false;
    shown_generation_ = screen.generation();
    if (!out.empty()) guard_->open_screen(out);
    if (!out.empty() && !guard_->write(out)) guard_->hang_up();
}

Key Terminal::read_key(const Screen& screen, bool wait) {
    // A poll after one that found nothing, with the screen unchanged since, may sleep
    // until something happens: a program that polls in a loop costs no wake-ups.
    const bool may_sleep = wait || (idle_ && screen.generation() == idle_generation_);
    idle_ = false;
    for (;;) {
        take_events();
        // While the screen does not show, keys wait in the terminal, in order.
        const bool reading = guard_->owned() && writer_.shows(screen);
        if (reading) {
            // The rest of a key that has begun, one byte at a time, each decoded at once:
            // a flood after it is taken key by key, not all held first.
            if (decoder_.waiting() && input_waiting()) read_byte();
            if (auto key = decoder_.next(now())) {
                if (*key == "\x03") guard_->interrupt();
                return *key;
            }
            // Keys typed ahead come before any frame: they would change the screen again
            // before anyone could see it, and a slow terminal would fall behind.
            if (input_waiting()) {
                read_byte();
                continue;
            }
        }
        // Always drawn before waiting, so what the user is asked is on the screen.
        present(screen);
        int timeout = may_sleep ? -1 : 0;
        if (reading && decoder_.waiting()) timeout = to_poll_timeout(decoder_.deadline() - now());
        if (wait_for(reading, -1, 0, timeout).input) {
            read_byte();
            continue;
        }
        if (wait || (reading && decoder_.waiting())) continue;
        idle_ = true;
        idle_generation_ = screen.generation();
        return {};
    }
}

Terminal::Woken Terminal::wait_for(bool for_input, int other, short events, int timeout_ms) {
    pollfd fds[3] = {{guard_->input(), static_cast<short>(for_input ? POLLIN : 0), 0},
                     {guard_->wake_fd(), POLLIN, 0},
                     {other, events, 0}};
    Woken woken;
    // A signal: its events are taken by the caller's next round.
    if (::poll(fds, other >= 0 ? 3 : 2, timeout_ms) < 0) return woken;
    if (fds[1].revents & POLLIN) guard_->drain_wake();
    // A hang-up or a closed descriptor is reported even when not asked for.
    if (!(fds[0].revents & POLLIN) && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)))
        guard_->hang_up();
    woken.input = (fds[0].revents & POLLIN) != 0;
    woken.other = fds[2].revents;
    return woken;
}

void Terminal::read_typed(std::size_t at_most, std::string& into) {
    char buffer[4096];
    const ssize_t n = ::read(guard_->input(), buffer, std::min(at_most, sizeof buffer));
    if (n > 0) {
        into.append(buffer, static_cast<std::size_t>(n));
        return;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    guard_->hang_up();
}

bool Terminal::showing(const Screen& screen) const {
    return guard_->owned() && writer_.shows(screen);
}

void Terminal::give_back_typed(std::string_view bytes) {
    for (char byte : bytes)
        decoder_.push(byte, now());
}

bool Terminal::input_waiting() const {
    int bytes = 0;
    return ::ioctl(guard_->input(), FIONREAD, &bytes) == 0 && bytes > 0;
}

int Terminal::exec_program(const Screen& screen, const std::string& path) {
    give_back_unread(guard_->input(), decoder_.take_unread());
    guard_->give_back();
    std::string program = path;
    char* argv[] = {program.data(), nullptr};
    ::execve(program.c_str(), argv, environ);
    const int failure = errno;
    guard_->take_back();
    repaint(screen);
    return failure;
}

void Terminal::repaint(const Screen& screen) {
    writer_.invalidate();
    repaint_ = true;
    present(screen);
}

void Terminal::read_size() {
    winsize size{};
    if (::ioctl(guard_->output(), TIOCGWINSZ, &size) != 0 &&
        ::ioctl(guard_->input(), TIOCGWINSZ, &size) != 0)
        size = winsize{};
    writer_.set_terminal_size(size.ws_col, size.ws_row);
}

void Terminal::take_events() {
    const TerminalGuard::Events e = guard_->events();
    if (e.resized) read_size();
    // Either may have left the terminal showing anything: repaint all of it.
    if (e.resized || e.resumed) {
        writer_.invalidate();
        repaint_ = true;
    }
}

// One byte per read, so the keys typed ahead stay with the terminal for whoever reads
// next (a shell, the program handed over to).
void Terminal::read_byte() {
    char byte = 0;
    const ssize_t n = ::read(guard_->input(), &byte, 1);
    if (n == 1) {
        decoder_.push(byte, now());
        return;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    guard_->hang_up();
}

}  // namespace console
