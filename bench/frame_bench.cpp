// Microbenchmarks of the frame writer: the bytes and the time to bring a terminal from
// one screen to the next, for the frames a user meets most: the first menu, one echoed
// key, the way back to the menu, a listing that scrolled, and a frame with no change.
// The "bytes" counter is the size of one frame.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_screens.hpp"
#include "terminal/frame_writer.hpp"

namespace {

using console::FrameWriter;
using console::Screen;

FrameWriter terminal_writer() {
    FrameWriter writer(console::TerminalTraits{});
    writer.set_terminal_size(80, 25);
    return writer;
}

// Runs `from` then `to` through a fresh writer each iteration, timing only `to`.
template <typename From, typename To>
void measure_step(benchmark::State& state, From from, To to) {
    Screen before;
    Screen after;
    from(before);
    to(after);
    std::string out;
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FrameWriter writer = terminal_writer();
        out.clear();
        writer.frame(before, out);
        out.clear();
        state.ResumeTiming();
        writer.frame(after, out);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void first_menu_frame(benchmark::State& state) {
    Screen menu;
    bench::menu_screen(menu);
    std::string out;
    FrameWriter writer = terminal_writer();
    for (auto _ : state) {
        writer.invalidate();
        out.clear();
        writer.frame(menu, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(first_menu_frame);

void one_echoed_key(benchmark::State& state) {
    measure_step(state, bench::erase_screen, [](Screen& s) {
        bench::erase_screen(s);
        s.print("x");
    });
}
BENCHMARK(one_echoed_key);

void back_to_menu(benchmark::State& state) {
    measure_step(state, bench::erase_screen, bench::menu_screen);
}
BENCHMARK(back_to_menu);

void scrolled_listing(benchmark::State& state) {
    measure_step(
        state, [](Screen& s) { bench::listing_screen(s, 0, 100000); },
        [](Screen& s) { bench::listing_screen(s, 19975, 100000); });
}
BENCHMARK(scrolled_listing);

void unchanged_frame(benchmark::State& state) {
    Screen menu;
    bench::menu_screen(menu);
    std::string out;
    FrameWriter writer = terminal_writer();
    writer.frame(menu, out);
    for (auto _ : state) {
        out.clear();
        writer.frame(menu, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(unchanged_frame);

}  // namespace

BENCHMARK_MAIN();
