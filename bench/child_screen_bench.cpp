// How fast a child's output is interpreted into the screen model (the filter, libvterm's
// state layer, the model), beside libvterm fed the same bytes directly with its own
// screen layer: plain text, output heavy in escape sequences (colours, moves, erases), and
// line feeds inside a scrolling region. Each reports bytes per second; the goals are 10 MB/s
// for plain text and 1 MB/s for the rest, ours.
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <string>

#include "child/child_screen.hpp"
#include "text/screen.hpp"

namespace {

constexpr std::size_t chunk = 16384;  // what one read of the child's terminal gives

std::string plain_text() {
    std::string out;
    for (int i = 0; out.size() < (1u << 20); ++i)
        out += "Formatting cylinder " + std::to_string(i % 80) + ", head " + std::to_string(i % 2) +
               " of a 1.44 MB diskette; all is well.\r\n";
    return out;
}

std::string escape_heavy() {
    std::string out;
    for (int i = 0; out.size() < (1u << 20); ++i) {
        out += "\x1b[" + std::to_string(1 + i % 25) + ";" + std::to_string(1 + i % 70) + "H";
        out += "\x1b[1;3" + std::to_string(i % 8) + ";4" + std::to_string((i / 8) % 8) + "m";
        out += "cell " + std::to_string(i);
        out += "\x1b[0m\x1b[K\x1b[2C\x1b[1A\x1b[38;5;" + std::to_string(i % 256) + "mx";
        if (i % 50 == 0) out += "\x1b[2J";
    }
    return out;
}

std::string region_scrolls() {
    std::string out = "\x1b[5;20r\x1b[20H";
    for (int i = 0; out.size() < (1u << 20); ++i)
        out += "line " + std::to_string(i) + " inside the region\n";
    return out + "\x1b[r";
}

void ours(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) {
        console::Screen screen;
        screen.set_width(80);
        screen.clear();
        console::ChildScreen shown(screen);
        for (std::size_t at = 0; at < bytes.size(); at += chunk)
            benchmark::DoNotOptimize(shown.feed(std::string_view(bytes).substr(at, chunk)));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

int damage(VTermRect, void*) {
    return 1;
}

void libvterm_alone(benchmark::State& state, const std::string& bytes) {
    VTermScreenCallbacks callbacks{};
    callbacks.damage = damage;
    for (auto _ : state) {
        VTerm* vt = vterm_new(25, 80);
        vterm_set_utf8(vt, 1);
        VTermScreen* vts = vterm_obtain_screen(vt);
        vterm_screen_set_callbacks(vts, &callbacks, nullptr);
        vterm_screen_reset(vts, 1);
        for (std::size_t at = 0; at < bytes.size(); at += chunk)
            vterm_input_write(vt, bytes.data() + at, std::min(chunk, bytes.size() - at));
        vterm_free(vt);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

const std::string plain = plain_text();
const std::string escapes = escape_heavy();
const std::string regions = region_scrolls();

BENCHMARK_CAPTURE(ours, plain_text, plain)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(libvterm_alone, plain_text, plain)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ours, escape_heavy, escapes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(libvterm_alone, escape_heavy, escapes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ours, region_scrolls, regions)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(libvterm_alone, region_scrolls, regions)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
