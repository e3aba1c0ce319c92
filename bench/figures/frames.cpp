// Bytes of the first menu frame (on the xterm family, in UTF-8 and not, and on one that
// erases to its own colours) and of one echoed key, and the time from a key's write to the read of
// its echo, each beside a plain ncurses program drawing the same menu and field. The terminal keeps
// up and answers as xterm does unless a row says otherwise.
#include "measures.hpp"

namespace figures {
namespace {

struct Session {
    std::size_t first = 0;           // the first frame, without the requests it carries
    std::size_t requests = 0;        // the requests
    std::size_t echo = 0;            // one echoed key
    std::size_t first_plain = 0;     // the first frame on screen-256color
    std::size_t first_ascii = 0;     // with LANG=C, frames drawn with `=`
    std::vector<double> latency;     // from the key's write to its echo's read
    std::vector<double> write_cost;  // the write alone
};

using Clock = std::chrono::steady_clock;

void echo_latency(const Bench& bench, PtyProgram& p, int row, int column, Session& s) {
    for (int i = 0; i < bench.settings().keys; ++i) {
        const std::string letter(1, static_cast<char>('a' + i % 26));
        const auto before = Clock::now();
        p.send(letter);
        const auto written = Clock::now();
        if (!p.wait_for([&] { return p.cell(row, column).text == letter; }, 2s))
            unavailable("key " + std::to_string(i) + " was not echoed: " + shown(p));
        s.latency.push_back(seconds(p.last_read_at() - before));
        s.write_cost.push_back(seconds(written - before));
        p.send("\x7f");
        if (!p.wait_for([&] { return p.cell(row, column).text == " "; }, 2s))
            unavailable("Backspace " + std::to_string(i) + " did not clear the field");
    }
}

std::size_t first_frame(const Bench& bench, const std::string& name, const Terminal& terminal) {
    const auto p = bench.started(name, menu_texts, terminal);
    p->quiet();
    return p->bytes_received() - p->request_bytes();
}

Session session(const Bench& bench, const std::string& name) {
    Session s;
    {
        const auto p = bench.started(name, menu_texts);
        p->quiet();
        s.requests = p->request_bytes();
        s.first = p->bytes_received() - s.requests;
        p->send("e");
        expect(*p, {"Erase a file", "File name:"}, "no erase screen after 'e'");
        p->quiet();
        auto [row, column] = place_of(*p, "File name: ");
        column += 11;
        p->reset_byte_count();
        p->send("x");
        p->quiet();
        if (p->cell(row, column).text != "x") unavailable("'x' was not echoed: " + shown(*p));
        s.echo = p->bytes_received();
        p->send("\x7f");
        p->quiet();
        echo_latency(bench, *p, row, column, s);
    }
    s.first_plain = first_frame(bench, name, {.term = "screen-256color"});
    // Only characters of one byte are repeated: the frames drawn with `=` outside UTF-8.
    s.first_ascii = first_frame(bench, name, {.env = {{"LANG", "C"}}});
    return s;
}

std::string ms3(double s) {
    return ms(s, 3);
}

double worst(const std::vector<double>& values) {
    double w = 0;
    for (double v : values)
        w = std::max(w, v);
    return w;
}

}  // namespace

void frames_and_keys(Bench& bench) {
    const Session ours = session(bench, "vorminex");
    const Session ref = session(bench, "ref_ncurses_menu");
    // The first frame goes before the terminal has said who it is, so it never repeats a
    // character (CSI b), however many `=` it draws.
    bench.add({"bytes, first menu frame, TERM=xterm-256color, LANG=C", bytes(ours.first_ascii),
               bytes(ref.first_ascii) + " (ncurses)", "<= ncurses",
               ours.first_ascii <= ref.first_ascii});
    bench.add({"bytes, first menu frame, TERM=xterm-256color", bytes(ours.first),
               bytes(ref.first) + " (ncurses)", "<= 519 B", ours.first <= 519});
    bench.add({"bytes, first menu frame, TERM=screen-256color", bytes(ours.first_plain),
               bytes(ref.first_plain) + " (ncurses)", "<= ncurses",
               ours.first_plain <= ref.first_plain});
    bench.add({"bytes, the requests to the terminal sent with the first frame",
               bytes(ours.requests), "-", "-", std::nullopt,
               "not counted in the first frame's rows"});
    bench.add({"bytes, one echoed key in a field, on a terminal that keeps up", bytes(ours.echo),
               bytes(ref.echo) + " (ncurses)", "1 B", ours.echo <= 1});

    const int keys = bench.settings().keys;
    const double latency = median(ours.latency);
    const double write = median(ours.write_cost);
    // A figure that is not above what the write alone costs measures the clock, not
    // the program: it is not kept.
    const bool kept = latency > write;
    bench.add({"key to echo, median of " + std::to_string(keys),
               kept ? ms3(latency) : "n/a (not above the write alone)",
               ms3(median(ref.latency)) + " (ncurses)", "< 1 ms", kept && latency < 1e-3});
    bench.add({"key to echo, worst of " + std::to_string(keys), ms3(worst(ours.latency)),
               ms3(worst(ref.latency)) + " (ncurses)", "-", std::nullopt});
    bench.add({"key to echo: the key's write alone, median", ms3(write),
               ms3(median(ref.write_cost)) + " (beside ncurses)", "below the key to echo", kept,
               "the time from the key's write to the echo's read is kept only when it exceeds "
               "the cost of the write itself; both are taken on the monotonic clock"});
}

}  // namespace figures
