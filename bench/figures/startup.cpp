// Start to the first full frame, timed by bench/start_timer (a small C harness: fork,
// exec, the read of the frame's last byte off the pseudo-terminal): the programs beside
// bench/ref_one_frame, a C program linked as they are that takes raw mode and writes
// the same bytes in one write, and the installed commands beside the programs started
// directly. All of them interleaved, in shuffled order, in several batches; each figure
// is the median of the batches' medians, with the load average before and after.
#include <map>
#include <sstream>

#include "measures.hpp"

namespace figures {
namespace {

struct Entry {
    std::string label;
    std::string output;  // everything it writes before it waits for a key
    std::vector<std::string> argv;
};

// What `program` writes on a terminal that answers nothing, up to its first wait.
std::string first_output(const Bench& bench, const std::string& program, const Texts& texts) {
    const auto p = bench.start(program, {.answers = false});
    expect(*p, texts, program + " showed no full frame");
    p->quiet(300ms);
    return p->output();
}

// Per label, the median of each batch.
using BatchMedians = std::map<std::string, std::vector<double>>;

BatchMedians batch_medians(const std::string& lines) {
    std::map<std::string, std::map<int, std::vector<double>>> runs;
    std::istringstream in(lines);
    int batch = 0;
    std::string label;
    long long nanoseconds = 0;
    while (in >> batch >> label >> nanoseconds)
        runs[label][batch].push_back(static_cast<double>(nanoseconds) / 1e9);
    BatchMedians medians;
    for (const auto& [name, batches] : runs)
        for (const auto& [_, times] : batches)
            medians[name].push_back(median(times));
    return medians;
}

std::vector<double> per_batch(const std::vector<double>& a, const std::vector<double>& b,
                              double (*combine)(double, double)) {
    std::vector<double> out;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        out.push_back(combine(a[i], b[i]));
    return out;
}

std::string range(const std::vector<double>& values, double scale, const char* unit) {
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    char text[64];
    std::snprintf(text, sizeof text, "%.2f-%.2f%s", *low * scale, *high * scale, unit);
    return text;
}

}  // namespace

void startup(Bench& bench) {
    const Settings& settings = bench.settings();
    const std::string prefix = bench.scratch("install");
    run({"cmake", "--install", settings.build, "--prefix", prefix}, bench.environment());

    std::vector<Entry> entries;
    std::map<std::string, std::size_t> frame_bytes;
    for (const auto& [name, texts] : {std::pair{std::string("tarnwick"), title_texts},
                                      std::pair{std::string("vorminex"), menu_texts}}) {
        const std::string direct = first_output(bench, name, texts);
        if (direct.find('\0') != std::string::npos) unavailable(name + "'s frame holds a NUL byte");
        const std::string command = prefix + "/bin/" + name;
        first_output(bench, command, texts);  // makes the package directory
        entries.push_back({name, direct, {bench.program(name)}});
        entries.push_back({"one-frame-" + name, direct, {bench.program("ref_one_frame"), direct}});
        entries.push_back({"installed-" + name, first_output(bench, command, texts), {command}});
        frame_bytes[name] = direct.size();
    }
    std::vector<std::string> argv = {bench.program("start_timer"), std::to_string(settings.batches),
                                     std::to_string(settings.runs), "20251225"};
    for (const Entry& e : entries) {
        argv.insert(argv.end(), {"--", e.label, std::to_string(e.output.size())});
        argv.insert(argv.end(), e.argv.begin(), e.argv.end());
    }
    const std::string load_before = load_average();
    const Finished timed = run(argv, bench.environment(), true, bench.drive_c());
    const std::string load_after = load_average();
    const BatchMedians medians = batch_medians(timed.output);
    for (const Entry& e : entries)
        if (medians.count(e.label) == 0) unavailable("start_timer gave no time for " + e.label);

    const std::string runs = std::to_string(settings.batches) + " batches of " +
                             std::to_string(settings.runs) + " runs, shuffled";
    for (const char* name : {"tarnwick", "vorminex"}) {
        const auto& ours = medians.at(name);
        const auto& ref = medians.at(std::string("one-frame-") + name);
        const auto& installed = medians.at(std::string("installed-") + name);
        const auto ratios = per_batch(ours, ref, [](double a, double b) { return a / b; });
        const auto extra = per_batch(installed, ours, [](double a, double b) { return a - b; });
        const double ratio = median(ratios);
        char text[160];
        std::snprintf(text, sizeof text, "%s (batches %s), ratio %.2f (batches %s)",
                      ms(median(ours)).c_str(), range(ours, 1e3, "").c_str(), ratio,
                      range(ratios, 1, "").c_str());
        bench.add({std::string("start to full frame, ") + name + " (" + runs + ")", text,
                   ms(median(ref)) + " (batches " + range(ref, 1e3, "") + "), one " +
                       std::to_string(frame_bytes[name]) + " B frame, PIE C",
                   "ratio <= 1.3", ratio <= 1.3});
        const double over = median(extra);
        std::snprintf(text, sizeof text, "%s, %+.3f ms over %s (batches %s), ratio %.2f to the C",
                      ms(median(installed)).c_str(), over * 1e3, name,
                      range(extra, 1e3, " ms").c_str(), median(installed) / median(ref));
        bench.add({std::string("start to full frame, installed ") + name + " (" + runs + ")", text,
                   ms(median(ours)) + " (" + name + " started directly)", "<= +0.100 ms",
                   over <= 1e-4});
    }
    bench.add({"load average over the start-up runs", "before " + load_before,
               "after " + load_after, "-", std::nullopt});
}

}  // namespace figures
