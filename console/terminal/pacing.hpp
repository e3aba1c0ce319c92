// When a frame may go to the terminal, and when a status request (CSI 5 n) goes after it.
// The terminal answers (CSI 0 n) only once it has read up to the request, so while the
// answer is outstanding the last frame is still on its way and the next one waits; keys
// are taken meanwhile, and only the latest screen goes out. Given the times, so every
// rule is tested without a terminal; the terminal (terminal.cpp) writes and reads.
#pragma once

#include <chrono>
#include <string_view>

namespace console {

class Pacing {
  public:
    using Millis = std::chrono::milliseconds;

    static constexpr std::string_view request = "\x1b[5n";
    // Frames closer together than this are a burst, whatever the terminal's answers said:
    // keys typed one by one come further apart, a paste or a slow link closer.
    static constexpr Millis burst{30};
    // While keys come faster than the terminal takes frames, it is still shown the latest
    // screen this often.
    static constexpr Millis longest_hold{250};
    // An answer not back by then is taken as lost (a terminal that answers other requests
    // but not this one): the terminal is not waited for again until it answers.
    static constexpr Millis patience{2000};

    // A frame goes out at `now`; `after_wait`: it waited for the terminal. True when a
    // status request is to go after it: never to a terminal that has answered nothing,
    // nor after frames that come slower than the terminal takes them; to one that takes
    // them faster than they come, once in longest_hold.
    bool ask_after(Millis now, bool after_wait) const;
    void sent(Millis now, bool asked);
    // A key came at `now`.
    void key(Millis now) { last_key_ = now; }
    // An answer came at `now`: to the status request, or to the requests of the first
    // frame, sent at `asked` (its primary attributes), which shows that it answers.
    void status_answered(Millis now);
    void first_answered(Millis asked, Millis now);

    // The answer to the last request is outstanding (and not past patience).
    bool awaiting(Millis now);
    // The next frame waits: for the answer; then, while keys come closer together than
    // the answer took, for a pause as long as that, up to longest_hold after the last
    // frame. A burst of keys into a slow terminal costs the latest screens only, as a
    // paste does.
    bool holds(Millis now);
    // When the wait ends if neither an answer nor a key comes first.
    Millis hold_ends() const;
    // The answer is awaited no more: its reader has changed (a dialogue, a stop), and it
    // may never come back here.
    void give_up() { outstanding_ = false; }

  private:
    bool answers_ = false;
    bool outstanding_ = false;
    bool last_asked_ = false;  // the last frame was followed by a request
    bool any_request_ = false;
    Millis asked_at_{0};
    Millis last_frame_{0};
    Millis last_key_{-1000000};  // long before any frame
    Millis last_delay_{0};       // how long the last answer took
};

}  // namespace console
