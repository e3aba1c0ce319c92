// Ending every process below this one: what a child left running, in its own process
// group or in sessions of their own. Only async-signal-safe calls, on the stack, so that
// a signal handler may end them too.
#pragma once

#include <sys/types.h>

namespace console {

// Processes below this one, found through /proc, that have not ended (zombies left
// out): at most `room` of them into `out`; returns how many.
int live_descendants(pid_t* out, int room);

// Ends the process group `group` (none when not positive) and every process below this
// one: SIGHUP and SIGCONT, then, for what is left after `grace_ms`, SIGKILL; reaps this
// program's own children meanwhile. Returns once none is left, or after a bounded number
// of rounds against a child that keeps starting others.
void end_descendants(pid_t group, int grace_ms);

}  // namespace console
