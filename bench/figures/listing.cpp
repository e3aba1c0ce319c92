// Listing directories of 1 000 to 1 000 000 empty files: ours from the key that starts
// the listing to its last screen, with the whole process's peak memory (VmHWM; its
// figure at the menu beside it); bench/ref_listing, a C program that reads the directory
// with getdents64 and keeps a bounded heap of what can still be on the screen (its time
// from its own start, its whole peak memory, from bench/run_measured); and
// `ls -C | tail -n 22`, the shell's way to see the last screen (the whole command).
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "measures.hpp"

namespace figures {
namespace {

struct Measured {
    double seconds = 0;
    long peak_kib = 0;
};

// Time and peak memory of a command from bench/run_measured: the time the command says
// it took ("took S s"), else from its start to its end.
Measured measured_run(const Bench& bench, const std::vector<std::string>& argv) {
    std::vector<std::string> full = {bench.program("run_measured")};
    full.insert(full.end(), argv.begin(), argv.end());
    const Finished done = run(full, bench.environment(), false);
    std::istringstream words(done.output);
    Measured m;
    bool found = false;
    double took = -1;
    for (std::string word; words >> word;) {
        if (word == "took") words >> took;
        if (word == "measured") {
            std::string unit;
            words >> m.seconds >> unit >> m.peak_kib;
            found = true;
        }
    }
    if (!found) unavailable(argv[0] + ": " + done.output.substr(0, 200));
    if (took >= 0) m.seconds = took;
    return m;
}

struct Ours {
    std::vector<double> times;
    long peak_kib = 0;
    long menu_kib = 0;
};

// `runs` listings after a first that warms the caches, `between` after each.
Ours list_runs(const Bench& bench, const std::string& directory, int runs,
               const std::function<void()>& between) {
    Ours ours;
    const auto p =
        bench.started("vorminex", menu_texts, {.env = {{"TARNWICK_DRIVE_B", directory}}});
    p->quiet(100ms);
    ours.menu_kib = proc_status(p->pid(), "VmHWM");
    for (int i = 0; i <= runs; ++i) {
        const double took = timed_listing(*p, "B:", 120s);
        if (i > 0) ours.times.push_back(took);
        p->quiet(50ms);
        between();
    }
    // The high-water mark of this process alone: whole, as the reference's.
    ours.peak_kib = proc_status(p->pid(), "VmHWM");
    return ours;
}

struct Sized {
    long entries;
    Ours ours;
    double ref_time, ls_time;
    long ref_peak, ls_peak;
};

Sized list_size(const Bench& bench, const std::string& directory, long entries) {
    const int runs = bench.settings().list_runs;
    std::vector<Measured> ref, ls;
    // The C reference takes turns with ours, so that a busy moment of the machine or the
    // disk falls on both alike. ls comes after: freeing the quarter of a gigabyte it
    // takes for a million entries keeps the kernel busy for a while, and slows whatever
    // runs next.
    Sized s{
        entries,
        list_runs(bench, directory, runs,
                  [&] {
                      ref.push_back(measured_run(bench, {bench.program("ref_listing"), directory}));
                  }),
        0,
        0,
        0,
        0};
    for (int i = 0; i <= runs; ++i)
        ls.push_back(
            measured_run(bench, {"/bin/sh", "-c", "ls -C '" + directory + "' | tail -n 22"}));
    // The first of each warms the caches.
    auto times = [](const std::vector<Measured>& all) {
        std::vector<double> t;
        for (std::size_t i = 1; i < all.size(); ++i)
            t.push_back(all[i].seconds);
        return median(t);
    };
    auto peak = [](const std::vector<Measured>& all) {
        long most = 0;
        for (const Measured& m : all)
            most = std::max(most, m.peak_kib);
        return most;
    };
    s.ref_time = times(ref);
    s.ls_time = times(ls);
    s.ref_peak = peak(ref);
    s.ls_peak = peak(ls);
    return s;
}

}  // namespace

void listing(Bench& bench) {
    const std::string directory = bench.scratch("listing");
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) unavailable("cannot open " + directory);
    Detail detail{
        "Listing a directory: time to the last screen (ours: from the key; the C "
        "reference: from its start; ls: the whole command), peak memory of the whole "
        "process (VmHWM; ours also at the menu)",
        {"entries", "ours", "C reference", "ls -C | tail -n 22"},
        {}};
    Sized last{};
    long made = 0;
    for (long size : bench.settings().sizes) {
        for (; made < size; ++made) {
            char name[32];
            std::snprintf(name, sizeof name, "file%07ld.dat", made);
            const int file = ::openat(fd, name, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (file < 0) unavailable(std::string("cannot make ") + name);
            ::close(file);
        }
        // The new entries written out first, not while the listings run.
        ::sync();
        last = list_size(bench, directory, size);
        detail.rows.push_back({std::to_string(size),
                               ms(median(last.ours.times)) + ", " + mib(last.ours.peak_kib) + " (" +
                                   mib(last.ours.menu_kib) + " at the menu)",
                               ms(last.ref_time) + ", " + mib(last.ref_peak),
                               ms(last.ls_time) + ", " + mib(last.ls_peak)});
    }
    ::close(fd);
    std::filesystem::remove_all(directory);
    bench.add(std::move(detail));
    const double ours = median(last.ours.times);
    bench.add({"list " + std::to_string(last.entries) + " entries, time (median of " +
                   std::to_string(bench.settings().list_runs) + ")",
               ms(ours),
               ms(last.ref_time) + " (C reference); " + ms(last.ls_time) + " (ls -C | tail)",
               "<= 1.2 x C reference", ours <= 1.2 * last.ref_time});
    bench.add(
        {"list " + std::to_string(last.entries) + " entries, peak memory of the whole process",
         mib(last.ours.peak_kib) + " (" + mib(last.ours.menu_kib) + " at the menu)",
         mib(last.ref_peak) + " (C reference)", "<= C reference + 2 MiB",
         last.ours.peak_kib <= last.ref_peak + 2048});
}

}  // namespace figures
