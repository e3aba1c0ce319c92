// Erase, rename, a listing of 200 files and reading a file inside a 1.44 MB diskette
// image, through the disk services, each beside the one mtools command that does the
// same work alone, run by the same runner (the reference: what the tools cost without our
// reading of the diskette and our checks). The goals are held in bench/figures, which
// times the same work as a user waits for it, from the last key.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "disk/disk.hpp"
#include "sys/tool_steps.hpp"

namespace {

namespace fs = std::filesystem;

console::ProgramRun tool(const std::string& program, std::vector<std::string> args) {
    console::ProgramRequest request;
    request.steps = {{program, std::move(args)}};
    request.search_path = "/usr/local/bin:/usr/bin:/bin";
    request.env = {"PATH=" + request.search_path, "HOME=/dev/null", "MTOOLSRC=/dev/null",
                   "LC_ALL=C.UTF-8", "DEFAULT_CODEPAGE=437"};
    const auto run = console::run_tool_steps(request);
    if (!run.ok()) {
        std::fprintf(stderr, "%s failed: %s\n", program.c_str(), run.errors.c_str());
        std::abort();
    }
    return run;
}

// A diskette image holding 200 files of 1 KB in its root (most with long names) as
// drive A:, removed at the end.
class Diskette {
  public:
    Diskette() {
        char pattern[] = "/tmp/tarnwick-diskette-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) std::abort();
        dir_ = pattern;
        image_ = (dir_ / "a.img").string();
        tool("mformat", {"-C", "-f", "1440", "-i", image_, "::"});
        // The root of a 1.44 MB diskette holds 224 entries: short names, so 200 fit.
        std::vector<std::string> args = {"-i", image_};
        for (int i = 0; i < 200; ++i) {
            const fs::path file = dir_ / ("FILE" + std::to_string(i) + ".WKS");
            FILE* f = std::fopen(file.c_str(), "w");
            std::fputs(std::string(1024, 'x').c_str(), f);
            std::fclose(f);
            args.push_back(file.string());
        }
        args.emplace_back("::/");
        tool("mcopy", args);
        put("SPARE.TXT");
    }
    ~Diskette() { fs::remove_all(dir_); }
    Diskette(const Diskette&) = delete;
    Diskette& operator=(const Diskette&) = delete;

    const std::string& image() const { return image_; }
    void put(const std::string& name) const {
        tool("mcopy", {"-i", image_, (dir_ / "FILE0.WKS").string(), "::/" + name});
    }
    console::Disk disk() const {
        console::DriveTable drives(dir_.string());
        drives.map_diskette('A', image_);
        return console::Disk(std::move(drives));
    }

  private:
    fs::path dir_;
    std::string image_;
};

void ListOurs(benchmark::State& state) {
    const Diskette diskette;
    console::Disk disk = diskette.disk();
    std::size_t rows = 0;
    for (auto _ : state)
        disk.list_files("A:", {80, [&](std::string_view) { ++rows; }});
    state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
}

void ListMdir(benchmark::State& state) {
    const Diskette diskette;
    for (auto _ : state)
        benchmark::DoNotOptimize(tool("mdir", {"-i", diskette.image(), "::/"}));
}

void EraseOurs(benchmark::State& state) {
    const Diskette diskette;
    console::Disk disk = diskette.disk();
    for (auto _ : state) {
        state.PauseTiming();
        diskette.put("GONE.TXT");
        state.ResumeTiming();
        disk.delete_file("A:gone.txt");
    }
}

// What the tool alone would need to promise what ours does: the change on the diskette
// when the command is over.
void flush(const std::string& image) {
    const int fd = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 || ::fdatasync(fd) != 0) std::abort();
    ::close(fd);
}

void erase_with_mdel(benchmark::State& state, bool flushed) {
    const Diskette diskette;
    for (auto _ : state) {
        state.PauseTiming();
        diskette.put("GONE.TXT");
        state.ResumeTiming();
        tool("mdel", {"-i", diskette.image(), "::/GONE.TXT"});
        if (flushed) flush(diskette.image());
    }
}

void EraseMdel(benchmark::State& state) {
    erase_with_mdel(state, false);
}
void EraseMdelFlushed(benchmark::State& state) {
    erase_with_mdel(state, true);
}

void RenameOurs(benchmark::State& state) {
    const Diskette diskette;
    console::Disk disk = diskette.disk();
    bool there = false;
    for (auto _ : state) {
        disk.rename_file(there ? "A:New name.txt" : "A:spare.txt",
                         there ? "A:SPARE.TXT" : "A:New name.txt");
        there = !there;
    }
}

void RenameMren(benchmark::State& state) {
    const Diskette diskette;
    bool there = false;
    for (auto _ : state) {
        tool("mren", {"-i", diskette.image(), there ? "::/New name.txt" : "::/SPARE.TXT",
                      there ? "::/SPARE.TXT" : "::/New name.txt"});
        there = !there;
    }
}

void RenameMrenFlushed(benchmark::State& state) {
    const Diskette diskette;
    bool there = false;
    for (auto _ : state) {
        tool("mren", {"-i", diskette.image(), there ? "::/New name.txt" : "::/SPARE.TXT",
                      there ? "::/SPARE.TXT" : "::/New name.txt"});
        flush(diskette.image());
        there = !there;
    }
}

void ReadOurs(benchmark::State& state) {
    const Diskette diskette;
    console::Disk disk = diskette.disk();
    for (auto _ : state) {
        disk.open_input(1, "A:FILE7.WKS");
        benchmark::DoNotOptimize(disk.read_item(1));
        disk.close_file(1);
    }
}

void ReadMtype(benchmark::State& state) {
    const Diskette diskette;
    for (auto _ : state)
        benchmark::DoNotOptimize(tool("mtype", {"-i", diskette.image(), "::/FILE7.WKS"}));
}

}  // namespace

BENCHMARK(ListOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(ListMdir)->Unit(benchmark::kMillisecond);
BENCHMARK(EraseOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(EraseMdel)->Unit(benchmark::kMillisecond);
BENCHMARK(EraseMdelFlushed)->Unit(benchmark::kMillisecond);
BENCHMARK(RenameOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(RenameMren)->Unit(benchmark::kMillisecond);
BENCHMARK(RenameMrenFlushed)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadMtype)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
