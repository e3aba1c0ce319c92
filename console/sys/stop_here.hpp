// Stopping from inside a SIGTSTP handler, as the signal's own action would have: a program
// that gives its terminal back first still stops as the user asked.
#pragma once

namespace console {

// From a SIGTSTP handler: stops the process as SIGTSTP's default action does, and returns
// once it is continued, with the handler in place again. Async-signal-safe. In an
// orphaned process group the kernel drops the stop, and this returns at once.
void stop_here();

}  // namespace console
