// Sequential input over large files: one item of 100 MB with no line end (only its
// first 255 bytes are kept, the rest must stream past), and 100 MB of short items.
// Peak memory is reported beside the time, since the reader must stay bounded.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "disk/disk_error.hpp"
#include "disk/item_reader.hpp"

namespace {

constexpr std::size_t file_bytes = 100u << 20;

// A scratch file of `file_bytes` built from `unit` repeated; removed at the end.
class ScratchFile {
  public:
    explicit ScratchFile(const std::string& unit) {
        char pattern[] = "/tmp/tarnwick-items-bench-XXXXXX";
        const int fd = ::mkstemp(pattern);
        if (fd < 0) std::abort();
        path_ = pattern;
        std::string block;
        while (block.size() < (1u << 20))
            block += unit;
        block.resize(1u << 20);
        for (std::size_t done = 0; done < file_bytes; done += block.size())
            if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
                std::abort();
        ::close(fd);
    }
    ~ScratchFile() { ::unlink(path_.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

void read_all_items(benchmark::State& state, const std::string& unit) {
    const ScratchFile file(unit);
    std::size_t items = 0;
    for (auto _ : state) {
        console::ItemReader reader(console::UniqueFd(::open(file.path().c_str(), O_RDONLY)), "f");
        try {
            for (;;) {
                benchmark::DoNotOptimize(reader.next());
                ++items;
            }
        } catch (const console::DiskError&) {
        }
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_bytes));
    state.counters["items"] = static_cast<double>(items) / static_cast<double>(state.iterations());
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void one_item_without_line_end(benchmark::State& state) {
    read_all_items(state, "A");
}
void short_items(benchmark::State& state) {
    read_all_items(state, "12, \"a, b\" ,x\r\n");
}

BENCHMARK(one_item_without_line_end)->Unit(benchmark::kMillisecond);
BENCHMARK(short_items)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
