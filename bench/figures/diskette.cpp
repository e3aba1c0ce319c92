// Erase, rename and a listing inside a 1.44 MB diskette image holding 200 files, timed
// as a user waits for them: from the last key (the Y to the disk question) to the menu
// back on the terminal (for the listing, to its last screen); and a format of the image, from the
// Enter the format stand-in asks for to its "Format another" question. Beside each: the mtools
// command that does the same work alone (mdel, mren, mdir, mformat), from its start to its end, and
// for erase and rename also that command followed by an fsync of the image, which is what promises
// the change is on the diskette as ours does. Ours and the tools take turns, in an order shuffled
// each round, so a busy moment of the machine or its disk falls on each alike.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <random>

#include "measures.hpp"

namespace figures {
namespace {

using Clock = std::chrono::steady_clock;

// The tools as the programs run them: no configuration of the user's, code page 437.
EnvChanges tool_environment(const Bench& bench) {
    return bench.environment(
        {{"MTOOLSRC", "/dev/null"}, {"LC_ALL", "C.UTF-8"}, {"DEFAULT_CODEPAGE", "437"}});
}

// A fresh 1.44 MB image in `folder` with 200 files of 1 KB in its root and SPARE.TXT.
std::string make_image(const Bench& bench, const std::string& folder) {
    const EnvChanges env = tool_environment(bench);
    const std::string image = folder + "/a.img";
    run({"mformat", "-C", "-f", "1440", "-i", image, "::"}, env);
    std::vector<std::string> copy = {"mcopy", "-i", image};
    for (int i = 0; i < 200; ++i) {
        const std::string file = folder + "/FILE" + std::to_string(i) + ".WKS";
        std::ofstream(file) << std::string(1024, 'x');
        copy.push_back(file);
    }
    copy.emplace_back("::/");
    run(copy, env);
    run({"mcopy", "-i", image, folder + "/FILE0.WKS", "::/SPARE.TXT"}, env);
    return image;
}

void sync_image(const std::string& image) {
    const int fd = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) unavailable("cannot sync " + image);
    ::close(fd);
}

// Synced before the timed step, so a step that syncs pays for its own writes only, not for
// the setup's.
void put_file(const Bench& bench, const std::string& image, const std::string& folder,
              const std::string& name) {
    run({"mcopy", "-o", "-i", image, folder + "/FILE0.WKS", "::/" + name}, tool_environment(bench));
    sync_image(image);
}

// The tool's own time (its quiet before excluded), then the sync's.
double synced(const std::function<double()>& tool, const std::string& image) {
    const double ran = tool();
    const auto start = Clock::now();
    sync_image(image);
    return ran + seconds(Clock::now() - start);
}

// Keys up to the disk question, then the timed Y, to the menu (a failure would show its
// report instead, and wait).
double ours_to_menu(PtyProgram& p, const std::vector<std::pair<std::string, std::string>>& keys) {
    for (const auto& [typed, then] : keys) {
        p.send(typed);
        expect(p, {then}, "after \"" + typed + "\"");
    }
    p.settle(quiet_before_key);
    const auto start = Clock::now();
    p.send("y");
    expect(p, menu_texts, "no menu after the change", 10s);
    return seconds(p.last_read_at() - start);
}

struct Turns {
    std::vector<double> ours, tool, tool_synced;
};

// `runs` rounds of the three, each round in its own order.
Turns take_turns(int runs, const std::function<double()>& ours, const std::function<double()>& tool,
                 const std::function<double()>& tool_synced) {
    Turns t;
    std::mt19937 order(20251225);
    std::vector<int> which = {0, 1, 2};
    for (int i = 0; i < runs; ++i) {
        std::shuffle(which.begin(), which.end(), order);
        for (int w : which) {
            if (w == 0) t.ours.push_back(ours());
            if (w == 1) t.tool.push_back(tool());
            if (w == 2 && tool_synced) t.tool_synced.push_back(tool_synced());
        }
    }
    return t;
}

void add_rows(Bench& bench, const std::string& what, const std::string& tool, const Turns& t,
              double goal) {
    const double ours = median(t.ours);
    const double alone = median(t.tool);
    char ratio[48];
    std::snprintf(ratio, sizeof ratio, ", %.2f x", ours / alone);
    std::string reference = spread(t.tool) + " (" + tool + " alone)";
    if (!t.tool_synced.empty())
        reference += "; " + spread(t.tool_synced) + " (" + tool + ", then fsync)";
    char goal_text[48];
    std::snprintf(goal_text, sizeof goal_text, "<= %g x the tool alone", goal);
    bench.add({what + " (median of " + std::to_string(t.ours.size()) + ")", spread(t.ours) + ratio,
               reference, goal_text, ours <= goal * alone});
}

}  // namespace

void diskette(Bench& bench) {
    const std::string folder = bench.scratch("diskette");
    const std::string image = make_image(bench, folder);
    const EnvChanges env = tool_environment(bench);
    const int runs = bench.settings().disk_runs;
    const auto p = bench.started("vorminex", menu_texts, {.env = {{"TARNWICK_DRIVE_A", image}}});

    const Turns erase = take_turns(
        runs,
        [&] {
            put_file(bench, image, folder, "GONE.TXT");
            return ours_to_menu(*p, {{"e", "File name:"},
                                     {"A:GONE.TXT\r", "Is this correct"},
                                     {"y", "Is disk drive ready (Y/N)?"}});
        },
        [&] {
            put_file(bench, image, folder, "GONE.TXT");
            return timed_run({"mdel", "-i", image, "::/GONE.TXT"}, env);
        },
        [&] {
            put_file(bench, image, folder, "GONE.TXT");
            return synced(
                [&] {
                    return timed_run({"mdel", "-i", image, "::/GONE.TXT"}, env);
                },
                image);
        });
    add_rows(bench, "erase inside a 1.44 MB image, last key to the menu", "mdel", erase, 1);

    // Each rename goes back and forth between an 8.3 name and a long one.
    bool long_named = false;
    auto names = [&] {
        const std::pair<std::string, std::string> both = {"SPARE.TXT", "New name.txt"};
        long_named = !long_named;
        return long_named ? both : std::pair{both.second, both.first};
    };
    const Turns rename = take_turns(
        runs,
        [&] {
            const auto [from, to] = names();
            return ours_to_menu(*p, {{"r", "Old file name:"},
                                     {"A:" + from + "\r", "New file name:"},
                                     {"A:" + to + "\r", "Is this correct (Y/N)?"},
                                     {"y", "Is disk drive ready (Y/N)?"}});
        },
        [&] {
            const auto [from, to] = names();
            return timed_run({"mren", "-i", image, "::/" + from, "::/" + to}, env);
        },
        [&] {
            const auto [from, to] = names();
            return synced(
                [&] {
                    return timed_run({"mren", "-i", image, "::/" + from, "::/" + to}, env);
                },
                image);
        });
    add_rows(bench, "rename inside a 1.44 MB image, last key to the menu", "mren", rename, 1);

    const Turns list = take_turns(
        runs, [&] { return timed_listing(*p, "A:"); },
        [&] {
            return timed_run({"mdir", "-i", image, "::/"}, env);
        },
        nullptr);
    add_rows(bench, "listing of a 1.44 MB image, last key to its last screen", "mdir", list, 1.3);
}

void format(Bench& bench) {
    const std::string folder = bench.scratch("format");
    const std::string image = make_image(bench, folder);
    const EnvChanges env = tool_environment(bench);
    const Turns turns = take_turns(
        bench.settings().disk_runs,
        [&] {
            const auto p =
                bench.start("format", {.env = {{"TARNWICK_DRIVE_A", image}}, .args = {"A:"}});
            expect(*p, {"and press ENTER when ready..."}, "format asked nothing");
            p->settle(quiet_before_key);
            const auto start = Clock::now();
            p->send("\r");
            expect(*p, {"Format another (Y/N)?"}, "format did not finish", 30s);
            const double took = seconds(p->last_read_at() - start);
            if (!p->term().contains("Format complete")) unavailable("format failed: " + shown(*p));
            p->send("n\r");
            p->wait_exit();
            return took;
        },
        [&] {
            return timed_run({"mformat", "-i", image, "-f", "1440", "::"}, env);
        },
        nullptr);
    add_rows(bench, "format of a 1.44 MB image, Enter to done", "mformat", turns, 1.5);
}

}  // namespace figures
