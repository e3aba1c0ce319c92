// When frames go to the terminal and when a status request follows them, as events at
// given times: one row per situation, each a run of events and what the pacing says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/pacing.hpp"

namespace {

using console::Pacing;
using Millis = Pacing::Millis;

// `frame`: a frame goes, asked about when ask_after says so (`wanted`: what it must
// say); `waited`: the same for a frame that waited; `holds`: whether the next frame
// waits (`wanted`).
struct Event {
    // The kind picks the Pacing call in the switch below. Only frame, waited and holds compare a
    // result, so wanted has no effect on the other four kinds.
    enum Kind { answers_late, frame, waited, key, answer, holds, give_up } kind;
    // Counted from the first frame at 0, so the time of an answers_late event is also how long the
    // first answer took.
    int at_ms;
    bool wanted = false;
};

struct Case {
    const char* name;
    std::vector<Event> events;
};

// Both limits as plain ints, so that rows can stand right on an edge and follow the constants: a
// request at 160 still holds the next frame at 160 + patience - 1 and no longer at 160 + patience.
constexpr int patience = static_cast<int>(Pacing::patience.count());
constexpr int longest = static_cast<int>(Pacing::longest_hold.count());

// Every run starts with a first frame at 0.
const Case cases[] = {
    {"a terminal that has answered nothing is never asked, never waited for",
     {{Event::frame, 5, false}, {Event::frame, 6, false}, {Event::holds, 7, false}}},
    {"frames slower than the terminal's answer are not asked about",
     {{Event::answers_late, 100}, {Event::frame, 300, false}, {Event::frame, 450, false}}},
    {"a frame sooner than that answer came back: asked, the next waits for the answer",
     {{Event::answers_late, 100},
      {Event::frame, 150, false},
      {Event::frame, 200, true},
      {Event::key, 210},
      {Event::holds, 250, true},
      {Event::answer, 260},
      {Event::holds, 400, false},
      {Event::waited, 400, true}}},
    {"after the answer, while keys come closer together than it took, a pause as long",
     {{Event::answers_late, 100},
      {Event::frame, 150, false},
      {Event::frame, 160, true},
      {Event::key, 190},
      {Event::answer, 200},
      {Event::holds, 220, true},
      {Event::key, 230},
      {Event::holds, 260, true},
      {Event::holds, 271, false}}},
    {"keys that never pause: the latest screen after the longest hold",
     {{Event::answers_late, 1000},
      {Event::frame, 1010, false},
      {Event::frame, 1015, true},
      {Event::answer, 1100},
      {Event::key, 1015 + longest - 1},
      {Event::holds, 1015 + longest - 1, true},
      {Event::holds, 1015 + longest, false}}},
    {"a burst is asked about even where the first answer came back at once",
     {{Event::answers_late, 2}, {Event::frame, 100, false}, {Event::frame, 110, true}}},
    {"a terminal that keeps up with a burst is asked once in the longest hold",
     {{Event::answers_late, 2},
      {Event::frame, 100, false},
      {Event::frame, 110, true},
      {Event::answer, 111},
      {Event::frame, 120, false},
      {Event::frame, 130, false},
      {Event::frame, 100 + longest, false},
      {Event::frame, 110 + longest - 1, false},
      {Event::frame, 110 + longest + 1, true}}},
    {"an answer lost: waited for patience, then not asked again until it answers",
     {{Event::answers_late, 100},
      {Event::frame, 150, false},
      {Event::frame, 160, true},
      {Event::holds, 160 + patience - 1, true},
      {Event::holds, 160 + patience, false},
      {Event::frame, 170 + patience, false},
      {Event::frame, 171 + patience, false},
      {Event::answer, 180 + patience},
      {Event::frame, 181 + patience, true}}},
    {"given up before another reader takes the terminal: no wait after it",
     {{Event::answers_late, 100},
      {Event::frame, 150, false},
      {Event::frame, 160, true},
      {Event::give_up, 170},
      {Event::holds, 171, false}}},
};

// One Pacing lives through a whole row, so each event meets the state the earlier ones left.
// Nothing sorts the events: a new one goes in where its time belongs.
TEST(Pacing, FramesAndRequestsAsTheTerminalAnswers) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pacing pacing;
        // The first frame goes without a status request. Its answer comes through first_answered
        // instead, and a row without answers_late has a terminal that never answered.
        pacing.sent(Millis(0), false);
        for (const Event& e : c.events) {
            SCOPED_TRACE("at " + std::to_string(e.at_ms) + " ms");
            const Millis at(e.at_ms);
            switch (e.kind) {
                case Event::answers_late:
                    pacing.first_answered(Millis(0), at);
                    break;
                case Event::frame:
                case Event::waited: {
                    // Asked before sent records this frame, since the gap to the frame before
                    // counts: with a first answer after 100 ms, a frame 150 ms after the last is
                    // not asked about, one 50 ms after is.
                    const bool ask = pacing.ask_after(at, e.kind == Event::waited);
                    EXPECT_EQ(ask, e.wanted);
                    // Passes on what ask_after said, not what the row wanted, so after a mismatch
                    // the later events still follow the decision really made.
                    pacing.sent(at, ask);
                    break;
                }
                case Event::key:
                    pacing.key(at);
                    break;
                case Event::answer:
                    pacing.status_answered(at);
                    break;
                case Event::holds:
                    // Asked at 160 and answered at 200, the terminal took 40 ms. A key at 230 then
                    // holds the next frame until 270, so 260 waits and 271 does not.
                    EXPECT_EQ(pacing.holds(at), e.wanted);
                    break;
                case Event::give_up:
                    pacing.give_up();
                    break;
            }
        }
    }
}

}  // namespace
