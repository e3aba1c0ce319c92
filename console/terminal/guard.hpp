// The one object through which the terminal is taken and given back: raw mode and the
// alternate screen on the way in; the modes as found, the main screen, a visible cursor
// and plain attributes on every way out. A copy of what a restore needs lives where
// signal handlers can use it without allocating, so a signal or a crash restores too.
// No write to the terminal ever waits with the exit signals held back, and a handler's
// writes wait a moment at most, so a terminal that takes no more cannot keep the
// program from ending.
#pragma once

#include <termios.h>

#include <memory>
#include <string>
#include <string_view>

namespace console {

// The child's part of this program's signals. Each is called from a signal handler with
// the handlers' signals held: async-signal-safe work only.
struct ChildRoute {
    // The terminal's interrupt or quit character (SIGINT or SIGQUIT from the kernel, not a
    // signal some process sent): true when the child takes it, and this program goes on.
    bool (*interrupt)(int signal);
    // This program stops (true) or is taken up again after a stop (false).
    void (*stop)(bool stopping);
    // This program ends: the child, and what it started, first.
    void (*end)();
};

class TerminalGuard {
  public:
    // Saves the modes of the terminal on `input` (shown on `output`), installs the signal
    // handlers and takes the terminal (raw mode at once, the alternate screen with the
    // first frame: see open_screen). Null, with the reason in `why`, when the modes
    // cannot be read. One guard at a time.
    static std::unique_ptr<TerminalGuard> take(int input, int output, std::string& why);
    // The same, with the modes of `input` read already.
    static std::unique_ptr<TerminalGuard> take(int input, int output, const termios& found,
                                               std::string& why);

    // Gives the terminal back and removes the handlers.
    ~TerminalGuard();
    TerminalGuard(const TerminalGuard&) = delete;
    TerminalGuard& operator=(const TerminalGuard&) = delete;

    // The terminal as it was found. Does nothing when it is given back already.
    void give_back();
    // Raw mode and the alternate screen again, after give_back.
    void take_back();
    // After `Events::behind`: stops the job until it is in front, then takes the
    // terminal again (`Events::resumed`).
    void take_when_in_front();
    // While a child runs on a terminal of its own, what this program's signals mean for
    // it is the child room's to decide (child/child_signals.hpp): the guard restores the
    // terminal and says which signal came, through `route`; null when no child runs.
    void route_to_child(const ChildRoute* route);
    // The modes the terminal was found in, which a child's own terminal starts with.
    const termios& found_modes() const;

    // Writes `bytes` to the terminal, waiting as long as it takes for a terminal that
    // takes no more, with every signal deliverable meanwhile. False when it has gone.
    bool write(std::string_view bytes);

    // Puts the switch to the alternate screen at the front of `out` when no frame has
    // made it yet since the terminal was taken, so the first frame and the switch are
    // one write: `out` is to be written next.
    void open_screen(std::string& out);

    // True while this program has the terminal in raw mode; false while it is given
    // back, or left for a stop and not yet taken again (still in the background).
    bool owned() const;

    // The descriptor a signal makes readable, to wake a wait for keys; the end of a child
    // (SIGCHLD) wakes it too.
    int wake_fd();
    // Empties the wake descriptor once a wait has seen it readable.
    void drain_wake();
    // What the signals reported since the last call. No system call: cheap enough to
    // ask before every frame.
    struct Events {
        bool resized = false;  // SIGWINCH
        bool resumed = false;  // taken again after a stop: the screen is to be repainted
        bool behind = false;   // continued after a stop while in the background
    };
    Events events();

    // The terminal has gone (end of input, I/O error, hang-up): restores what can be
    // restored and ends the program with status 129, as SIGHUP does.
    [[noreturn]] void hang_up();
    // Ctrl+C seen as a key (its signal switched off in the terminal's modes): ends the
    // program with status 130, as SIGINT does.
    [[noreturn]] void interrupt();

    int input() const { return input_; }
    int output() const { return output_; }

  private:
    TerminalGuard(int input, int output) noexcept : input_(input), output_(output) {}
    int input_;
    int output_;
    int wake_read_ = -1;
};

}  // namespace console
