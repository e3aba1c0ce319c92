// A real terminal on standard input and output: the guard (modes and signals), the frame
// writer (bytes out) and the key decoder (bytes in) joined, with the one wait for keys
// and events and the hand-over. The shell's dialogue (child/shell_dialogue.hpp) runs on
// what it offers. Host failures come back as errno values; the console services give
// them their disk numbers.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "terminal/frame_writer.hpp"
#include "terminal/guard.hpp"
#include "terminal/key_decoder.hpp"
#include "terminal/pacing.hpp"
#include "text/display.hpp"
#include "text/keys.hpp"
#include "text/screen.hpp"

namespace console {

class Terminal final : public Display {
  public:
    // Takes over the terminal. Null, with the reason in `why`, when standard input or
    // output is not a terminal, or TERM is unset or "dumb".
    static std::unique_ptr<Terminal> open(std::string& why);

    // Gives the terminal back as it was found, once the answers still coming are in.
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Gives the terminal back now, once the answers still coming are in (a moment at
    // most), so that the shell does not read them as typed; nothing is shown after this.
    void release();

    // As one write; also for the dialogue's output.
    void present(const Screen& screen) override { draw(screen, false); }
    // A poll after one that found nothing, with `screen` unchanged, sleeps. Before a wait
    // the frame is held while the terminal has not yet taken the last one (pacing.hpp).
    Key read_key(const Screen& screen, bool wait) override;
    void beep() override { beep_ = true; }

    // What one wait saw.
    struct Woken {
        bool input = false;  // bytes typed wait to be read
        short other = 0;     // what `other` reported
    };
    // Waits until a key is typed (with `for_input`), `other` reports one of `events`, a
    // signal comes (a resize, a resume, a child's end) or `timeout_ms` passes (-1: no
    // limit). The one wait of the terminal: the wake pipe is emptied here, and a hang-up
    // of the terminal ends the program here.
    Woken wait_for(bool for_input, int other, short events, int timeout_ms);
    // Reads what has been typed, up to `at_most` bytes, onto `into`; a terminal that has
    // gone ends the program.
    void read_typed(std::size_t at_most, std::string& into);
    // True while the terminal is this program's and shows `screen`.
    bool showing(const Screen& screen) const;
    // Keys read but not used yet, taken from the decoder; and given back to it, in the
    // order typed, ahead of what still waits in the terminal.
    // The terminal's answers still coming are awaited first, so they reach nobody as keys.
    std::string take_typed_ahead() {
        await_answers();
        return decoder_.take_unread();
    }
    void give_back_typed(std::string_view bytes);
    TerminalGuard& guard() { return *guard_; }

    // Replaces this program by the executable at `path`. Returns only when that fails,
    // with its errno and the terminal taken back.
    int exec_program(const Screen& screen, const std::string& path);

  private:
    Terminal(std::unique_ptr<TerminalGuard> guard, TerminalTraits traits);
    void read_size();
    void take_events();
    void read_byte();
    // After a read that took no byte (`n`, its result): a hang-up, or nothing at all.
    void read_nothing(ssize_t n);
    // Bytes typed and not read yet.
    bool input_waiting() const;
    // One frame, as present() says; `paced`: a status request may follow it.
    void draw(const Screen& screen, bool paced);
    // `screen` has changed since the last frame, which may still be on its way.
    bool changed_since_frame(const Screen& screen) const;
    // The next frame waits for the terminal (see Pacing::holds).
    bool frame_waits(const Screen& screen);
    // The terminal counts output it has not sent yet (a serial line, the Linux console).
    bool output_queued() const;
    // The terminal's answers to its requests, as they come.
    void take_answers();
    // Before the terminal's input goes to another reader (a dialogue, a program handed
    // over to, the shell): the answers still coming, awaited a moment, so they reach
    // nobody as keys.
    void await_answers();
    void repaint(const Screen& screen);

    std::unique_ptr<TerminalGuard> guard_;
    // What TERM, the locale and NO_COLOR say; the terminal's answers may say more.
    TerminalTraits named_;
    FrameWriter writer_;
    enum class Answers { unasked, asked, in };
    Answers answers_ = Answers::unasked;
    std::chrono::milliseconds asked_at_{0};  // when the first frame's requests went
    Pacing pacing_;
    // The frame to go out next waited for the terminal.
    bool held_ = false;
    std::string version_answer_;
    std::string secondary_answer_;
    KeyDecoder decoder_;
    std::uint64_t shown_generation_ = 0;
    bool repaint_ = true;
    bool beep_ = false;
    // The last poll found no key, with the screen at this generation.
    bool idle_ = false;
    std::uint64_t idle_generation_ = 0;
    bool released_ = false;
};

}  // namespace console
