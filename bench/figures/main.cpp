// The figures of the built programs, each beside its reference in the same run, with its
// goal and pass or FAIL: the programs started in pseudo-terminals of 80x25 read through
// libvterm (TERM=xterm-256color, LANG=C.UTF-8 unless a row says otherwise), and the
// references built from bench/. Prints the tables; --markdown PATH writes them as
// Markdown too. Needs no terminal of its own.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <optional>

#include "measures.hpp"

namespace {

using namespace figures;

// The name serves three ends: --only compares with it, the progress line prints it, and it labels
// the row of a measure that failed.
struct Measure {
    const char* name;
    void (*take)(Bench&);
};

// The table's order is the order of running, whatever the order after --only: "--only idle walk"
// still takes walk first.
constexpr Measure measures[] = {
    {"frames_and_keys", frames_and_keys},
    {"walk", walk},
    {"startup", startup},
    {"idle", idle},
    {"slow_link", slow_link},
    {"diskette", diskette},
    {"format", format},
    {"listing", listing},
};

const char* const usage =
    "usage: figures [--build DIR] [--markdown PATH] [--check] [--only MEASURE...]\n"
    "               [--batches N] [--runs N] [--keys N] [--idle SECONDS] [--disk-runs N]\n"
    "               [--list-runs N] [--sizes N...]\n"
    "measures: frames_and_keys walk startup idle slow_link diskette format listing\n";

// Two dashes mark an option, so a value that begins with a single dash still counts as a value.
bool is_option(const char* arg) {
    return std::strncmp(arg, "--", 2) == 0;
}

std::string revision() {
    // Git is pointed at the source directory, so the answer does not depend on where the bench is
    // run from. When git fails the revision reads "unknown".
    const Finished done =
        run({"git", "-C", TARNWICK_SOURCE_DIR, "rev-parse", "--short=12", "HEAD"}, {}, false);
    std::string text = done.status == 0 ? done.output : "unknown";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

}  // namespace

// Exit status: 2 for a usage error, 1 when the bench cannot be set up or --check finds a missed
// goal, else 0.
int main(int argc, char** argv) {
    Settings settings;
    settings.build = TARNWICK_BUILD_DIR;
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A following option is not taken as a value: "--runs --check" ends in the usage text and
        // status 2.
        const bool has_value = i + 1 < argc && !is_option(argv[i + 1]);
        // Moves i on to the value, so the loop does not meet it again as an option.
        auto number = [&] { return std::atoi(argv[++i]); };
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (arg == "--check") {
            // This and the two list options are handled before the test of has_value, because they
            // may stand without a value.
            check = true;
        } else if (arg == "--only" || arg == "--sizes") {
            // Sizes given here replace the defaults, and a second --sizes replaces the first,
            // while names after a repeated --only add up. "--sizes 1000 5000 --check" leaves two
            // sizes.
            if (arg == "--sizes") settings.sizes.clear();
            while (i + 1 < argc && !is_option(argv[i + 1])) {
                if (arg == "--only")
                    settings.only.emplace_back(argv[++i]);
                else
                    settings.sizes.push_back(std::atol(argv[++i]));
            }
        } else if (!has_value) {
            std::fputs(usage, stderr);
            return 2;
        } else if (arg == "--build") {
            settings.build = argv[++i];
        } else if (arg == "--markdown") {
            settings.markdown = argv[++i];
        } else if (arg == "--batches") {
            settings.batches = number();
        } else if (arg == "--runs") {
            settings.runs = number();
        } else if (arg == "--keys") {
            settings.keys = number();
        } else if (arg == "--idle") {
            settings.idle = std::atof(argv[++i]);
        } else if (arg == "--disk-runs") {
            settings.disk_runs = number();
        } else if (arg == "--list-runs") {
            settings.list_runs = number();
        } else {
            std::fputs(usage, stderr);
            return 2;
        }
    }

    // Held in an optional so that the construction sits inside the try, while the bench itself
    // lives on to the end of main.
    std::optional<Bench> made;
    try {
        made.emplace(settings);
    } catch (const Unavailable& e) {
        std::fprintf(stderr, "figures: %s\n", e.why.c_str());
        return 1;
    }
    Bench& bench = *made;
    const std::string about = machine_description() + "; commit " + revision();
    for (const Measure& m : measures) {
        // With no names given, every measure runs.
        if (!settings.only.empty() &&
            std::find(settings.only.begin(), settings.only.end(), m.name) == settings.only.end())
            continue;
        std::fprintf(stderr, "figures: %s ...\n", m.name);
        // One broken measure must not hide the others.
        try {
            m.take(bench);
        } catch (const Unavailable& e) {
            // The row counts as failed, not merely as one without a goal, so --check notices a
            // measure that could not be taken.
            bench.add({m.name, "n/a", "n/a", "-", false, e.why});
        } catch (const std::exception& e) {
            bench.add({m.name, "n/a", "n/a", "-", false, e.what()});
        }
    }
    // A reference, so the machine's description set here reaches both the printed tables and the
    // Markdown ones.
    Tables& tables = bench.tables();
    tables.machine = about;
    std::fputs(text_tables(tables).c_str(), stdout);
    if (!settings.markdown.empty()) {
        std::ofstream(settings.markdown) << markdown_tables(tables);
        std::printf("\nMarkdown tables written to %s\n", settings.markdown.c_str());
    }
    // A row without a goal holds no value in passed, and an empty optional does not equal false,
    // so it is not a miss; testing !r.passed would count it as one.
    const bool missed = std::any_of(tables.rows.begin(), tables.rows.end(),
                                    [](const Row& r) { return r.passed == false; });
    return check && missed ? 1 : 0;
}
