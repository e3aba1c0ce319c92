// See child_signals.hpp. The route's functions run in signal handlers: only
// async-signal-safe calls (tcgetattr, tcflush, the TIOCSIG ioctl, tcgetpgrp, kill, and
// those of end_descendants) on the static state below, set before the route is handed to
// the guard and cleared after it is taken back.
#include "child/child_signals.hpp"

#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <array>
#include <atomic>

#include "sys/descendants.hpp"

namespace console {
namespace {

// How long what a child left gets to end after its hang-up before it is killed.
constexpr int child_grace_ms = 200;

struct Running {
    volatile sig_atomic_t group = 0;
    volatile sig_atomic_t master = -1;
    volatile sig_atomic_t slave = -1;
    // The characters of this program's terminal, for a child that takes them as keys.
    char interrupt_char = 0;
    char quit_char = 0;
    // Exchanged by the normal code without blocking signals.
    std::atomic<int> signalled = 0;
    std::atomic<int> flushed = 0;
    // Those characters as keys, in order: put by the handlers (one at a time), taken by
    // the normal code. Past its room, one is dropped.
    std::array<char, 64> keys{};
    std::atomic<unsigned> keys_put = 0;
    std::atomic<unsigned> keys_taken = 0;
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free,
              "used from signal handlers");
Running running;

// The signal is sent from here rather than the character written to the child's
// terminal: behind input the child never reads, its line discipline would never reach it.
bool take_interrupt(int signal) {
    const int master = running.master;
    if (master < 0 || running.group <= 0) return false;
    termios modes{};
    // Modes that cannot be read count as a terminal's usual ones, with signals.
    if (::tcgetattr(running.slave, &modes) == 0 && (modes.c_lflag & ISIG) == 0) {
        const unsigned put = running.keys_put;
        if (put - running.keys_taken < running.keys.size()) {
            running.keys[put % running.keys.size()] =
                signal == SIGINT ? running.interrupt_char : running.quit_char;
            running.keys_put = put + 1;
        }
        return true;
    }
    if ((modes.c_lflag & NOFLSH) == 0 && ::tcflush(running.slave, TCIFLUSH) == 0)
        running.flushed = 1;
    if (::ioctl(master, TIOCSIG, signal) != 0) {
        const pid_t front = ::tcgetpgrp(master);
        if (front > 0) ::kill(-front, signal);
    }
    running.signalled = 1;
    return true;
}

// Its own session ignores a stop from a terminal: it stops here, with this program.
void stop_with_program(bool stopping) {
    if (running.group > 0) ::kill(-running.group, stopping ? SIGSTOP : SIGCONT);
}

// Hung up, as the kernel's terminal is when the master side closes, and killed with
// everything it started if it stays.
void end_with_program() {
    if (running.group <= 0) return;
    end_descendants(running.group, child_grace_ms);
    running.group = 0;
}

constexpr ChildRoute route = {take_interrupt, stop_with_program, end_with_program};

}  // namespace

void adopt_child(TerminalGuard& guard, int group, int master, int slave) {
    const termios& found = guard.found_modes();
    running.interrupt_char = static_cast<char>(found.c_cc[VINTR]);
    running.quit_char = static_cast<char>(found.c_cc[VQUIT]);
    running.master = master;
    running.slave = slave;
    running.signalled = 0;
    running.flushed = 0;
    running.keys_taken = running.keys_put.load();
    running.group = group;
    guard.route_to_child(&route);
}

void child_gone(TerminalGuard& guard) {
    guard.route_to_child(nullptr);
    running.group = 0;
    running.master = -1;
    running.slave = -1;
}

ChildInterrupts child_interrupts() {
    ChildInterrupts got;
    got.signalled = running.signalled.exchange(0) != 0;
    got.flushed = running.flushed.exchange(0) != 0;
    const unsigned put = running.keys_put;
    for (unsigned i = running.keys_taken; i != put; ++i)
        got.keys += running.keys[i % running.keys.size()];
    running.keys_taken = put;
    return got;
}

}  // namespace console
