// Microbenchmarks of the screen model: printing text, scrolling from row 25, and the
// work of a long directory listing, on the model alone and through write_listing on a
// real directory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "disk/host/host_volume.hpp"
#include "disk/listing.hpp"
#include "text/cp437.hpp"
#include "text/screen.hpp"

namespace {

using console::Screen;
using namespace console;  // for the _cp literal

// A full 40-column screen of frame lines, each 39 bytes so it never wraps by itself,
// the shape of every screen the programs draw.
void print_full_screen(benchmark::State& state) {
    Screen screen;
    constexpr std::string_view line = " ║      The Tarnwick Spreadsheet      ║"_cp;
    for (auto _ : state) {
        screen.clear();
        for (int row = 1; row <= Screen::rows; ++row) {
            screen.print(line);
            if (row < Screen::rows) screen.end_line();
        }
        benchmark::DoNotOptimize(screen.generation());
    }
    state.SetBytesProcessed(state.iterations() * Screen::rows *
                            static_cast<std::int64_t>(line.size()));
}
BENCHMARK(print_full_screen);

// One character at the cursor, as the text field echoes a key.
void print_one_key(benchmark::State& state) {
    Screen screen;
    screen.locate(8, 14);
    for (auto _ : state) {
        screen.print("x");
        screen.locate_column(14);
        benchmark::DoNotOptimize(screen.generation());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(print_one_key);

// Rows printed and ended on row 25, so every row scrolls the screen up by one.
void scroll_rows(benchmark::State& state) {
    const auto rows = state.range(0);
    Screen screen;
    screen.set_width(80);
    const std::string row(79, 'n');
    for (auto _ : state) {
        screen.locate(Screen::rows, 1);
        for (std::int64_t i = 0; i < rows; ++i) {
            screen.print(row);
            screen.end_line();
        }
        benchmark::DoNotOptimize(screen.generation());
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(scroll_rows)->Arg(1000)->Arg(100000);

// The screen side of listing `entries` names: five 14-character names to a row,
// blanks between them, a summary row last, all on 80 columns from row 2.
void listing_rows(benchmark::State& state) {
    const auto entries = state.range(0);
    Screen screen;
    screen.set_width(80);
    std::string row;
    char name[32];
    for (auto _ : state) {
        screen.clear();
        screen.end_line();
        row.clear();
        for (std::int64_t i = 0; i < entries; ++i) {
            std::snprintf(name, sizeof name, "FILE%06lld.DAT", static_cast<long long>(i));
            if (!row.empty()) row += "  ";
            row += name;
            if ((i + 1) % 5 == 0 || i + 1 == entries) {
                screen.print(row);
                screen.end_line();
                row.clear();
            }
        }
        screen.print(std::to_string(entries) + " File(s)  123456789 bytes free");
        screen.end_line();
        benchmark::DoNotOptimize(screen.generation());
    }
    state.SetItemsProcessed(state.iterations() * entries);
}
BENCHMARK(listing_rows)->Arg(100000)->Unit(benchmark::kMillisecond);

// A directory of empty files that lives as long as the benchmark program.
class ScratchDirectory {
  public:
    explicit ScratchDirectory(std::int64_t entries) {
        char pattern[] = "/tmp/tarnwick-screen-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) std::abort();
        path_ = pattern;
        fd_ = ::open(pattern, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) std::abort();
        char name[32];
        for (std::int64_t i = 0; i < entries; ++i) {
            std::snprintf(name, sizeof name, "file%06lld.dat", static_cast<long long>(i));
            const int file = ::openat(fd_, name, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (file < 0) std::abort();
            ::close(file);
        }
    }
    ~ScratchDirectory() {
        ::close(fd_);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    int fd() const { return fd_; }

  private:
    std::string path_;
    int fd_ = -1;
};

// The whole listing service on a real directory: read, keep the last screen's entries,
// lay out, print.
void write_listing(benchmark::State& state) {
    const auto entries = state.range(0);
    const ScratchDirectory directory(entries);
    Screen screen;
    screen.set_width(80);
    console::HostVolume volume(console::UniqueFd(::dup(directory.fd())), "B:");
    for (auto _ : state) {
        screen.clear();
        console::write_listing(volume, {}, "",
                               {screen.width(),
                                [&](std::string_view row) {
                                    screen.print(row);
                                    screen.end_line();
                                }},
                               "B:");
        benchmark::DoNotOptimize(screen.generation());
    }
    state.SetItemsProcessed(state.iterations() * entries);
}
BENCHMARK(write_listing)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
