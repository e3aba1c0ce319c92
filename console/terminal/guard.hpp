// The one object through which the terminal is taken and given back: raw mode and the
// alternate screen on the way in; the modes as found, the main screen, a visible cursor
// and plain attributes on every way out. A copy of what a restore needs lives where
// signal handlers can use it without allocating, so a signal or a crash restores too.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace console {

class TerminalGuard {
  public:
    // Saves the modes of the terminal on `input` (shown on `output`), installs the signal
    // handlers and takes the terminal (raw mode at once, the alternate screen with the
    // first frame: see open_screen). Null, with the reason in `why`, when the modes
    // cannot be read. One guard at a time.
    static std::unique_ptr<TerminalGuard> take(int input, int output, std::string& why);

    // Gives the terminal back and removes the handlers.
    ~TerminalGuard();
    TerminalGuard(const TerminalGuard&) = delete;
    TerminalGuard& operator=(const TerminalGuard&) = delete;

    // The terminal as it was found. Does nothing when it is given back already.
    void give_back();
    // Raw mode and the alternate screen again, after give_back or lend.
    void take_back();
    // Writes `prepare`, then leaves the alternate screen up with the modes found at start
    // (cooked), for a child program. SIGINT and SIGQUIT are ignored until take_back, as
    // system() does, and a SIGCONT meanwhile leaves the terminal to the child.
    void lend(std::string_view prepare);

    // While lent: puts the child's process group `group` in front of the terminal (when
    // this program is), so the terminal's Ctrl+C and Ctrl+Z reach the child alone, and
    // an exit signal to this program ends that group too.
    void front_to(int group);
    // This program's group in front again: when the child has gone, or to stop with it.
    void front_to_self(bool child_gone);

    // Puts the switch to the alternate screen at the front of `out` when no frame has
    // made it yet since the terminal was taken, so the first frame and the switch are
    // one write: `out` is to be written next.
    void open_screen(std::string& out);

    // True while this program has the terminal in raw mode; false while it is given
    // back, lent, or left for a stop and not yet taken again (still in the background).
    bool owned() const;

    // The descriptor a signal makes readable, to wake a wait for keys.
    int wake_fd() const { return wake_read_; }
    // Empties the wake descriptor once a wait has seen it readable.
    void drain_wake();
    // What the signals reported since the last call. No system call: cheap enough to
    // ask before every frame.
    struct Events {
        bool resized = false;  // SIGWINCH
        bool resumed = false;  // taken again after a stop: the screen is to be repainted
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
    TerminalGuard(int input, int output, int wake_read) noexcept
        : input_(input), output_(output), wake_read_(wake_read) {}
    int input_;
    int output_;
    int wake_read_;
};

}  // namespace console
