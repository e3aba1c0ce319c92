// What this program's signals do to a child running on a terminal of its own, while it
// runs: the guard (terminal/guard.hpp) restores the terminal and says which signal came;
// this decides what the child gets. Its process group stops and goes on with this
// program, and ends with it with everything it started (hung up, then killed after a
// grace). The terminal's interrupt and quit characters reach the child instead of ending
// this program, whatever it is doing, as the child's own terminal makes them: where that
// has ISIG, the signal for its foreground group, its input flushed first unless NOFLSH;
// where not, the characters as keys.
#pragma once

#include <string>

#include "terminal/guard.hpp"

namespace console {

// From now on the child (process group `group`, on the terminal whose master side is
// `master`, `slave` this program's own hold of its side) takes its part of the signals.
// One child at a time.
void adopt_child(TerminalGuard& guard, int group, int master, int slave);
// The child has gone: the signals are this program's alone again.
void child_gone(TerminalGuard& guard);

// What the interrupt and quit characters did since the last call.
struct ChildInterrupts {
    bool signalled = false;  // a signal went to the child
    bool flushed = false;    // its terminal's input was flushed with it
    std::string keys;        // the characters for a child that takes them as keys
};
ChildInterrupts child_interrupts();

}  // namespace console
