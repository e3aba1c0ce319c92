// See terminal.hpp.
#include "terminal/terminal.hpp"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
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

// How soon a frame held back for a slow terminal is looked at again.
constexpr Millis recheck_output{5};

int to_poll_timeout(Millis m) {
    return static_cast<int>(std::max<Millis::rep>(0, m.count()));
}

}  // namespace

std::unique_ptr<Terminal> Terminal::open(std::string& why) {
    // The input's modes read once: they tell that it is a terminal, and are what the
    // guard saves.
    termios found{};
    const bool input_is_terminal = ::tcgetattr(STDIN_FILENO, &found) == 0;
    why = terminal_refusal(input_is_terminal, ::isatty(STDOUT_FILENO) == 1, std::getenv("TERM"));
    if (!why.empty()) return nullptr;
    auto guard = TerminalGuard::take(STDIN_FILENO, STDOUT_FILENO, found, why);
    if (!guard) return nullptr;
    return std::unique_ptr<Terminal>(new Terminal(std::move(guard), traits_from_environment()));
}

Terminal::Terminal(std::unique_ptr<TerminalGuard> guard, TerminalTraits traits)
    : guard_(std::move(guard)), named_(traits), writer_(traits) {
    read_size();
}

Terminal::~Terminal() {
    release();
}

void Terminal::release() {
    if (released_) return;
    await_answers();
    guard_->give_back();
    released_ = true;
}

void Terminal::draw(const Screen& screen, bool paced) {
    if (released_) return;
    take_events();
    // Stopped and resumed in the background: the terminal is the shell's for now.
    if (!guard_->owned()) return;
    if (!repaint_ && screen.generation() == shown_generation_ && !beep_) return;
    std::string out;
    writer_.frame(screen, out);
    if (beep_) out += '\a';
    const Millis at = now();
    // Asked with the first frame and never waited for: until the answers come, the
    // terminal is taken at its name.
    if (!out.empty() && answers_ == Answers::unasked) {
        out += terminal_requests;
        answers_ = Answers::asked;
        asked_at_ = at;
    }
    // A frame that may still be on its way when the next is ready is followed by a
    // request, whose answer says when the terminal has read it; not the notice, since
    // the answer is read only with the keys.
    const bool ask = paced && !out.empty() && writer_.shows(screen) && pacing_.ask_after(at, held_);
    if (ask) out += Pacing::request;
    if (!out.empty()) pacing_.sent(at, ask);
    held_ = false;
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
            auto key = decoder_.next(now());
            take_answers();
            if (key) {
                if (*key == key_ctrl_c) guard_->interrupt();
                pacing_.key(now());
                return *key;
            }
            // Keys typed ahead come before any frame: they would change the screen again
            // before anyone could see it, and a slow terminal would fall behind.
            if (input_waiting()) {
                read_byte();
                continue;
            }
        }
        // Always drawn before waiting, so what the user is asked is on the screen; but
        // not while the last frame is still on its way to a slow terminal: keys that come
        // meanwhile change the screen again, and only the latest is worth its bytes.
        const bool changed = changed_since_frame(screen);
        const bool waits = changed && frame_waits(screen);
        const bool queued = changed && !waits && output_queued();
        if (!waits && !queued) draw(screen, true);
        int timeout = may_sleep ? -1 : 0;
        // An answer or a key ends the wait sooner.
        if (waits && may_sleep) timeout = to_poll_timeout(pacing_.hold_ends() - now());
        if (queued) timeout = static_cast<int>(recheck_output.count());
        if (reading && decoder_.waiting()) timeout = to_poll_timeout(decoder_.deadline() - now());
        // The terminal's answers are taken even then: they come before any key typed
        // after the first frame, and are read only as far as they go.
        const bool answers_only = !reading && guard_->owned() && answers_ == Answers::asked &&
                                  (decoder_.held() == 0 || decoder_.answer_begun());
        if (wait_for(reading || answers_only, -1, 0, timeout).input) {
            read_byte();
            if (!reading) {
                decoder_.pull_answers();
                take_answers();
            }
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
    read_nothing(n);
}

void Terminal::read_nothing(ssize_t n) {
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    // A raw read comes back empty when a signal key flushed what was waiting; only a
    // terminal that has gone says so to poll as well.
    pollfd p{guard_->input(), POLLIN, 0};
    if (n == 0 && ::poll(&p, 1, 0) >= 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0)
        return;
    guard_->hang_up();
}

bool Terminal::showing(const Screen& screen) const {
    return guard_->owned() && writer_.shows(screen);
}

void Terminal::give_back_typed(std::string_view bytes) {
    for (char byte : bytes)
        decoder_.push(byte, now());
}

void Terminal::take_answers() {
    for (const std::string& answer : decoder_.take_answers()) {
        if (answer.starts_with("\x1bP"))
            version_answer_ = answer;
        else if (answer.starts_with("\x1b[>"))
            secondary_answer_ = answer;
        else if (answer.ends_with('n'))
            pacing_.status_answered(now());
        else if (answers_ != Answers::in) {
            // The primary answer comes last: what the terminal had to say is in.
            answers_ = Answers::in;
            pacing_.first_answered(asked_at_, now());
            writer_.set_traits(
                traits_from_answers(named_, version_answer_, secondary_answer_, answer));
            repaint_ = true;
        }
    }
}

void Terminal::await_answers() {
    // A terminal answers within a round trip; one that never does costs this once.
    constexpr Millis identity_patience{200};
    // A terminal that answers the status request does so once it has read the frame
    // before it.
    constexpr Millis status_patience{1000};
    const Millis start = now();
    for (;;) {
        decoder_.pull_answers();
        take_answers();
        const Millis at = now();
        Millis until = start;
        if (answers_ == Answers::asked) until = start + identity_patience;
        if (pacing_.awaiting(at)) until = std::max(until, start + status_patience);
        if (until <= at || !guard_->owned()) break;
        if (wait_for(true, -1, 0, to_poll_timeout(until - at)).input) read_byte();
    }
    pacing_.give_up();
}

bool Terminal::changed_since_frame(const Screen& screen) const {
    return !released_ && guard_->owned() && shown_generation_ != 0 && !repaint_ &&
           screen.generation() != shown_generation_;
}

bool Terminal::frame_waits(const Screen& screen) {
    // The answer is read with the keys, so only while they are read: a notice goes at once.
    if (!writer_.shows(screen) || !pacing_.holds(now())) return false;
    held_ = true;
    return true;
}

bool Terminal::output_queued() const {
    // A pseudo-terminal passes every byte on at once and always says 0; a serial line or
    // a console counts what it has not sent yet.
    int queued = 0;
    return ::ioctl(guard_->output(), TIOCOUTQ, &queued) == 0 && queued > 0;
}

bool Terminal::input_waiting() const {
    int bytes = 0;
    return ::ioctl(guard_->input(), FIONREAD, &bytes) == 0 && bytes > 0;
}

int Terminal::exec_program(const Screen& screen, const std::string& path) {
    await_answers();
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
    TerminalGuard::Events e = guard_->events();
    if (e.behind) {
        guard_->take_when_in_front();
        const TerminalGuard::Events after = guard_->events();
        e.resumed = e.resumed || after.resumed;
        e.resized = e.resized || after.resized;
    }
    // Either may have left the terminal showing anything: repaint all of it, at the size
    // it has now (a change while the program was stopped went to the shell).
    if (e.resized || e.resumed) {
        read_size();
        writer_.invalidate();
        repaint_ = true;
    }
    // Stopped, the terminal was the shell's: an answer may have gone to it.
    if (e.resumed) pacing_.give_up();
}

namespace {

// A stop between seeing a byte and reading it lets the shell take that byte while this
// program is stopped, and the read after `fg` would then wait for the next key with
// nothing drawn: the stop waits until the byte is read.
class StopsHeld {
  public:
    StopsHeld() {
        sigset_t stop;
        ::sigemptyset(&stop);
        ::sigaddset(&stop, SIGTSTP);
        ::pthread_sigmask(SIG_BLOCK, &stop, &before_);
    }
    ~StopsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    StopsHeld(const StopsHeld&) = delete;
    StopsHeld& operator=(const StopsHeld&) = delete;

  private:
    sigset_t before_{};
};

}  // namespace

// One byte per read, so the keys typed ahead stay with the terminal for whoever reads
// next (a shell, the program handed over to).
void Terminal::read_byte() {
    const StopsHeld held;
    if (!input_waiting()) {
        // Nothing to read now (taken while this program was stopped): as a read that took
        // nothing, without one, which in the modes of a stop would wait.
        read_nothing(0);
        return;
    }
    char byte = 0;
    const ssize_t n = ::read(guard_->input(), &byte, 1);
    if (n == 1) {
        decoder_.push(byte, now());
        return;
    }
    read_nothing(n);
}

}  // namespace console
