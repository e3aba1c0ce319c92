// See shell_dialogue.hpp.
#include "child/shell_dialogue.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>

#include "child/child_screen.hpp"
#include "child/child_signals.hpp"
#include "child/pty_child.hpp"
#include "child/shell_environment.hpp"
#include "sys/descendants.hpp"
#include "sys/host_paths.hpp"
#include "text/cp437.hpp"

namespace console {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A bell from the child reaches the terminal at most this often.
constexpr milliseconds bell_interval{1000};
// How long what the child left gets to end after its hang-up.
constexpr int grace_ms = 200;
// More than a terminal's input queue holds (4 KiB on Linux).
constexpr std::size_t sent_kept = 8192;

int left_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(0, left));
}

// The dialogue's state while it runs: what goes to the child, what came from it.
class Dialogue {
  public:
    Dialogue(Terminal& terminal, Screen& screen, PtyChild& child)
        : terminal_(terminal), screen_(screen), child_(child), shown_(screen) {
        // Keys the program read but did not use were typed ahead for the child.
        keys_ = terminal_.take_typed_ahead();
    }

    // Until the shell ends; its wait status.
    int converse();
    // What its terminal still gives, within the bounds; keys are read meanwhile.
    void drain();
    // Keys typed and never read by the child, back to the terminal in order.
    void give_back();

  private:
    void show();
    // What the child wrote, up to `room` bytes, into the screen: how much, 0 when
    // nothing waits, -1 when its terminal gives no more.
    std::ptrdiff_t read_output(std::size_t room);
    // One wait and what it brought.
    void step(int timeout_ms);
    void send();
    // Ctrl+C or Ctrl+\ went to the child as a signal since the last look; as keys, they
    // join the keys for it. What was typed before a signal never comes back; where the
    // signal flushed the child's input, as a terminal's interrupt does, the keys held here
    // go too.
    bool interrupted();

    Terminal& terminal_;
    Screen& screen_;
    PtyChild& child_;
    ChildScreen shown_;
    std::string keys_;     // typed, for the child
    std::string answers_;  // the terminal's answers to its questions
    // The last bytes written to the child's terminal, and for each whether it was a key
    // ('k'), an answer ('a') or a key an interrupt flushed ('f').
    std::string sent_;
    std::string sent_keys_;
    Clock::time_point last_bell_{};
    bool rang_ = false;
};

void Dialogue::show() {
    if (shown_.take_bells() > 0) {
        const auto now = Clock::now();
        if (!rang_ || now - last_bell_ >= bell_interval) {
            terminal_.beep();
            last_bell_ = now;
            rang_ = true;
        }
    }
    // The child's output scrolls as a terminal's does: a window of fewer rows than the
    // screen follows the cursor and the latest rows instead of asking for a larger one.
    screen_.mark_scrolled();
    terminal_.present(screen_);
}

void Dialogue::send() {
    // The keys go only to a dialogue the user can see; answers always.
    const bool showing = terminal_.showing(screen_);
    for (std::string* queue : {&answers_, &keys_}) {
        if (queue->empty() || (queue == &keys_ && !showing)) continue;
        const ssize_t n = ::write(child_.master.get(), queue->data(), queue->size());
        if (n <= 0) return;
        const auto written = static_cast<std::size_t>(n);
        sent_.append(*queue, 0, written);
        sent_keys_.append(written, queue == &keys_ ? 'k' : 'a');
        if (sent_.size() > sent_kept) {
            sent_.erase(0, sent_.size() - sent_kept);
            sent_keys_.erase(0, sent_keys_.size() - sent_kept);
        }
        queue->erase(0, written);
        if (!queue->empty()) return;
    }
}

std::ptrdiff_t Dialogue::read_output(std::size_t room) {
    std::array<char, 16384> buffer;
    const ssize_t n = ::read(child_.master.get(), buffer.data(),
                             std::min(buffer.size(), std::max<std::size_t>(room, 1)));
    if (n > 0) {
        const std::string_view bytes(buffer.data(), static_cast<std::size_t>(n));
        const std::string answer = shown_.feed(bytes);
        // Past the bound a question goes unanswered; a key is never dropped.
        if (answers_.size() + answer.size() <= dialogue_answers_at_most) answers_ += answer;
        return n;
    }
    return n == 0 || (errno != EINTR && errno != EAGAIN) ? -1 : 0;
}

void Dialogue::step(int timeout_ms) {
    const bool reading = keys_.size() < dialogue_keys_at_most;
    const bool to_child = !answers_.empty() || (!keys_.empty() && terminal_.showing(screen_));
    const short events = static_cast<short>(POLLIN | (to_child ? POLLOUT : 0));
    const Terminal::Woken woken =
        terminal_.wait_for(reading, child_.master.get(), events, timeout_ms);
    // Before what was typed after them.
    interrupted();
    if (woken.input) terminal_.read_typed(dialogue_keys_at_most - keys_.size(), keys_);
    if (woken.other & (POLLIN | POLLHUP | POLLERR)) read_output(SIZE_MAX);
    send();
}

bool Dialogue::interrupted() {
    const ChildInterrupts got = child_interrupts();
    if (got.flushed) keys_.clear();
    if (got.signalled) std::replace(sent_keys_.begin(), sent_keys_.end(), 'k', 'f');
    keys_ += got.keys;
    return got.signalled;
}

int Dialogue::converse() {
    int status = 0;
    for (;;) {
        show();
        const pid_t done = ::waitpid(child_.pid, &status, WNOHANG);
        if (done == child_.pid || (done < 0 && errno == ECHILD)) return status;
        step(-1);
    }
}

void Dialogue::drain() {
    const auto deadline = Clock::now() + milliseconds(dialogue_drain_ms);
    std::size_t left = dialogue_drain_bytes;
    // Ctrl+C meanwhile ends it at once.
    interrupted();
    while (left > 0 && Clock::now() < deadline && !interrupted()) {
        show();
        // A read flushes what the kernel still carries to this side; once nothing of the
        // dialogue runs, nothing more can come.
        pid_t one = 0;
        const bool others = live_descendants(&one, 1) > 0;
        const std::ptrdiff_t got = read_output(left);
        if (got < 0 || (got == 0 && !others)) break;
        left -= std::min(left, static_cast<std::size_t>(got));
        if (got > 0) continue;
        const int wait = std::min(left_ms(deadline), 50);
        if (wait == 0) break;
        const Terminal::Woken woken = terminal_.wait_for(keys_.size() < dialogue_keys_at_most,
                                                         child_.master.get(), POLLIN, wait);
        if (woken.input) terminal_.read_typed(dialogue_keys_at_most - keys_.size(), keys_);
    }
    show();
}

void Dialogue::give_back() {
    // What waits unread there is the end of what was written to it, answers among keys:
    // the keys of it, as they were typed, go back.
    const std::size_t unread = std::min(unread_input(child_).size(), sent_.size());
    std::string typed;
    for (std::size_t i = sent_.size() - unread; i < sent_.size(); ++i)
        if (sent_keys_[i] == 'k') typed += sent_[i];
    typed += keys_;
    keys_.clear();
    // Ctrl+C and Ctrl+\ passed on as keys were the child's alone: back here they would
    // end the program.
    const termios& found = terminal_.guard().found_modes();
    if ((found.c_lflag & ISIG) != 0)
        for (const int which : {VINTR, VQUIT})
            if (found.c_cc[which] != _POSIX_VDISABLE)
                std::erase(typed, static_cast<char>(found.c_cc[which]));
    terminal_.give_back_typed(typed);
}

}  // namespace

int run_shell_dialogue(Terminal& terminal, Screen& screen, std::string_view command_line,
                       int& exit_status) {
    // In code page 437 like every text of ours; the host's shell reads UTF-8.
    const std::string line = cp437_to_utf8(command_line);
    ShellPath path;
    if (const int failure = shell_path(program_directory(), path); failure != 0) return failure;
    // The modes found, as a terminal of the user's would have them, but without flow
    // control: its output goes into the screen, never too fast, and a dialogue stopped
    // by a Ctrl+S would wait for a Ctrl+Q stuck behind the lines it has not read yet.
    // Nor does it echo: a key shows when the child takes it, as on the old machine,
    // whose programs read their keys from the keyboard buffer; the terminal would show a
    // key typed ahead at once, before the question it answers.
    termios modes = terminal.guard().found_modes();
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    // What leaves the child's session and is orphaned comes back to this program, which
    // ends it with the rest.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    PtyChild child;
    if (const int failure = start_on_pty(line, child_environment(path.entry), modes, screen.width(),
                                         Screen::rows, path.keep.get(), child);
        failure != 0) {
        if (child.terminal_made) return failure;
        // Said in the dialogue's place, as a command that failed, so it is read.
        if (screen.cursor_column() != 1) screen.end_line();
        screen.print("No pseudo-terminal could be opened for the dialogue.");
        screen.end_line();
        screen.print("(");
        screen.print(std::strerror(failure));
        screen.print(")");
        screen.end_line();
        exit_status = 1;
        return 0;
    }
    path.keep.reset();
    adopt_child(terminal.guard(), child.group, child.master.get(), child.slave.get());
    int status = 0;
    {
        Dialogue dialogue(terminal, screen, child);
        status = dialogue.converse();
        dialogue.drain();
        // Whatever of the dialogue still runs is hung up, then killed.
        end_descendants(child.group, grace_ms);
        child_gone(terminal.guard());
        // What a Ctrl+C left unchanged the format stand-in says itself: it alone knows.
        dialogue.give_back();
    }
    screen.mark_scrolled();
    exit_status = shell_status(status);
    return 0;
}

}  // namespace console
