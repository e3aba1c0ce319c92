// See pacing.hpp.
#include "terminal/pacing.hpp"

#include <algorithm>

namespace console {

bool Pacing::ask_after(Millis now, bool after_wait) const {
    if (!answers_) return false;
    // A frame that waited came while the one before was on its way: the next may too.
    if (after_wait) return true;
    const Millis since = now - last_frame_;
    if (since >= std::max(burst, last_delay_)) return false;
    // One that took the last frame quicker than the frames come is asked again now and
    // then only, in case the link has slowed.
    return since <= last_delay_ || !any_request_ || now - asked_at_ >= longest_hold;
}

void Pacing::sent(Millis now, bool asked) {
    last_frame_ = now;
    last_asked_ = asked;
    if (!asked) return;
    any_request_ = true;
    outstanding_ = true;
    asked_at_ = now;
}

void Pacing::status_answered(Millis now) {
    answers_ = true;
    if (!outstanding_) return;
    outstanding_ = false;
    last_delay_ = now - asked_at_;
}

void Pacing::first_answered(Millis asked, Millis now) {
    answers_ = true;
    last_delay_ = now - asked;
}

bool Pacing::awaiting(Millis now) {
    if (!outstanding_) return false;
    if (now - asked_at_ < patience) return true;
    outstanding_ = false;
    answers_ = false;
    return false;
}

bool Pacing::holds(Millis now) {
    if (awaiting(now)) return true;
    return last_asked_ && answers_ && now - last_key_ < last_delay_ &&
           now - last_frame_ < longest_hold;
}

Pacing::Millis Pacing::hold_ends() const {
    if (outstanding_) return asked_at_ + patience;
    return std::min(last_key_ + last_delay_, last_frame_ + longest_hold);
}

}  // namespace console
