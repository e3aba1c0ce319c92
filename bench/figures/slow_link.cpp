// 100 keys (e, then 33 times x, Enter and n) into a terminal that reads 1000 bytes a
// second and answers requests (its status, its version, its attributes) in order, each
// once it has read up to it, as a terminal at the end of a slow link does: pasted at
// once, and typed 1 to 10 ms apart (a fixed random order). Beside them: the same keys
// with every screen drawn, and the keys pasted.
#include <random>
#include <thread>

#include "measures.hpp"

namespace figures {
namespace {

using Clock = std::chrono::steady_clock;

const std::string keys = [] {
    std::string k = "e";
    for (int i = 0; i < 33; ++i)
        k += "x\rn";
    return k;
}();

constexpr double rate = 1000;  // bytes a second

struct Outcome {
    std::size_t sent = 0;    // bytes, from the first key to the last screen
    double last_screen = 0;  // seconds from the last key to the last byte read
};

// Reads until the terminal has read everything and the program has read every key,
// then nothing more comes for half a second.
void drain(PtyProgram& p) {
    const auto deadline = Clock::now() + 60s;
    auto quiet_since = Clock::now();
    while (Clock::now() < deadline) {
        if (p.read_some(20ms))
            quiet_since = Clock::now();
        else if (p.unread_input() == 0 && Clock::now() - quiet_since > 500ms)
            return;
    }
    unavailable("the terminal was still receiving after a minute");
}

void expect_erase_field(const PtyProgram& p) {
    if (!p.term().contains("File name:") || p.term().contains("correct"))
        unavailable("the last screen is not the erase field: " + shown(p));
}

Outcome pasted(const Bench& bench) {
    const auto p = bench.started("vorminex", menu_texts);
    p->quiet();
    p->reset_byte_count();
    p->read_at_rate(rate);
    p->send(keys);
    const auto sent = Clock::now();
    drain(*p);
    expect_erase_field(*p);
    return {p->bytes_received(), seconds(p->last_read_at() - sent)};
}

Outcome typed(const Bench& bench) {
    const auto p = bench.started("vorminex", menu_texts);
    p->quiet();
    p->reset_byte_count();
    p->read_at_rate(rate);
    std::mt19937 gaps(20251225);
    std::uniform_int_distribution<int> gap_us(1000, 10000);
    auto due = Clock::now();
    Clock::time_point last_key;
    for (char key : keys) {
        // The terminal goes on reading while the next key is not due.
        for (auto now = Clock::now(); now < due; now = Clock::now()) {
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - now);
            if (wait.count() > 0)
                p->read_some(wait);
            else
                std::this_thread::sleep_until(due);
        }
        p->send(std::string(1, key));
        last_key = Clock::now();
        due = last_key + std::chrono::microseconds(gap_us(gaps));
    }
    drain(*p);
    expect_erase_field(*p);
    return {p->bytes_received(), seconds(p->last_read_at() - last_key)};
}

// Every screen of the same keys drawn, on a terminal that keeps up.
std::size_t every_screen(const Bench& bench) {
    const auto p = bench.started("vorminex", menu_texts);
    p->quiet();
    p->reset_byte_count();
    for (char key : keys) {
        p->send(std::string(1, key));
        p->settle(30ms);
    }
    expect_erase_field(*p);
    return p->bytes_received();
}

}  // namespace

void slow_link(Bench& bench) {
    const Outcome paste = pasted(bench);
    const std::size_t every = every_screen(bench);
    bench.add({"100 keys pasted, terminal reading 1000 B/s: bytes after the paste",
               bytes(paste.sent), bytes(every) + " (every screen drawn)", "<= 400 B",
               paste.sent <= 400});
    bench.add({"100 keys pasted, terminal reading 1000 B/s: time to the last screen",
               ms(paste.last_screen),
               ms(static_cast<double>(every) / rate) + " (every screen, at that rate)", "-",
               std::nullopt});
    const Outcome trickle = typed(bench);
    bench.add({"100 keys 1-10 ms apart, terminal reading 1000 B/s: bytes", bytes(trickle.sent),
               bytes(paste.sent) + " (the same keys pasted at once)", "<= 3 x the paste",
               trickle.sent <= 3 * paste.sent});
    bench.add({"100 keys 1-10 ms apart, terminal reading 1000 B/s: last screen after the last key",
               ms(trickle.last_screen), ms(paste.last_screen) + " (the paste, after its keys)",
               "<= 300 ms", trickle.last_screen <= 0.3});
}

}  // namespace figures
