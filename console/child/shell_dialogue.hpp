// The shell dialogue: a command line run on a pseudo-terminal of its own, its output
// interpreted into the screen and shown frame by frame inside the centred screen, the
// keys typed going to it as typed. The real terminal stays in this program's modes.
#pragma once

#include <cstddef>
#include <string_view>

#include "terminal/terminal.hpp"
#include "text/screen.hpp"

namespace console {

// What the dialogue holds for the child at most: answers to its questions (past this,
// further questions go unanswered) and, apart from them, keys read and not yet taken
// (past this, further keys wait in the real terminal).
inline constexpr std::size_t dialogue_answers_at_most = 4096;
inline constexpr std::size_t dialogue_keys_at_most = 4096;
// Once the shell has ended, what its terminal still gives is read for this long and up
// to this many bytes; then what is left on it is hung up and killed.
inline constexpr int dialogue_drain_ms = 250;
inline constexpr std::size_t dialogue_drain_bytes = 64 * 1024;

// Runs `command_line` (code page 437) through /bin/sh on a pseudo-terminal of its own, as
// wide as `screen` and 25 rows high, and waits: what it writes goes into `screen` from the
// cursor on, shown as it comes, and the keys typed go to it; keys it never read come back
// to `terminal`. Sets `exit_status` (128 + n for a signal n) and returns 0, or the errno
// of a shell that could not be started.
int run_shell_dialogue(Terminal& terminal, Screen& screen, std::string_view command_line,
                       int& exit_status);

}  // namespace console
