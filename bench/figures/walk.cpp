// Every screen change of a walk through the five commands (the menu, each command's
// screens and questions, the listing on 80 columns and back to the 40-column menu) on
// every terminal family the programs know, each terminal answering as its kind does.
// Beside each change: ncurses showing the very screens of the walk, as the terminal
// showed ours, one per key, with the same TERM (bench/ref_ncurses_replay).
#include <cstdio>
#include <fstream>

#include "measures.hpp"

namespace figures {
namespace {

// Plays a fixed script of keys on one terminal family after another and sets the bytes of each
// screen change beside those ncurses needs for the same screens. walk_on handles one family: it
// runs the program, counting bytes and taking a snapshot after each step, writes the snapshots to
// a file, and then has the replay program show them, counting again. The program has to go first
// because the replay is made from its screens. walk then turns the two lists of counts into rows
// and tables. The lists share one index: 0 is the first menu frame, and step i of the script is
// entry i + 1.
struct Step {
    const char* keys;
    const char* text;  // on the screen once the keys are taken; "" for an echo alone
    const char* what;
};

// Each step starts from the screen the one before it left, so a step can't be moved or dropped
// alone. walk looks up some of these descriptions by their exact words; change them in both
// places.
constexpr Step walk_steps[] = {
    {"e", "File name:", "menu to erase screen"},
    {"x", "File name: x", "echo in the erase field"},
    {"\r", "Is this correct? (y or n)", "erase: is this correct"},
    {"y", "Erase file: x", "erase: confirmation and disk question"},
    {"y", "File not found.", "erase: error report"},
    {" ", "Q  - Quit - Load systems menu", "error report to menu"},
    {"r", "Old file name:", "menu to rename screen"},
    {"a", "", "echo in the old-name field"},
    {"\r", "New file name:", "rename: new name"},
    {"b", "", "echo in the new-name field"},
    {"\r", "Is this correct (Y/N)?", "rename: is this correct"},
    {"y", "Old name            New name", "rename: confirmation and disk question"},
    {"n", "Q  - Quit - Load systems menu", "rename to menu"},
    {"d", "Drive/Path to use", "menu to directory screen"},
    {"\r", "Search mask", "directory: search mask"},
    {"\r", "Is disk drive ready (Y/N)?", "directory: disk question"},
    {"y", "Press any key to continue", "directory: the listing"},
    {" ", "Q  - Quit - Load systems menu", "listing to menu"},
    {"f", "Drive letter", "menu to format screen"},
    {"\r", "Is disk drive ready (Y/N)?", "format: disk question"},
    {"n", "Q  - Quit - Load systems menu", "format to menu"},
    {"q", "Load - Menu", "menu to quit question"},
    {"n", "Q  - Quit - Load systems menu", "quit question to menu"},
};

// The table of every change and the two 90 B goals are made on xterm-256color alone, so they
// vanish if it is taken out.
constexpr const char* families[] = {"xterm-256color", "screen-256color", "tmux-256color", "linux",
                                    "vt100",          "vt220",           "ansi"};

// A cell as a user sees it: a blank by its background alone; a bold base colour is
// bright, as a terminal of 8 colours shows it. Colours as PC palette numbers, the
// terminal's default read as light grey on black.
struct Seen {
    std::string text;
    int fg = 7;
    int bg = 0;
};

// The rows run from top to bottom, and the cursor position counts from 1.
struct Snapshot {
    std::vector<std::vector<Seen>> cells;
    int row = 1;
    int column = 1;
    bool visible = true;
};

Snapshot snapshot(const PtyProgram& p) {
    Snapshot s;
    const auto& term = p.term();
    for (int r = 1; r <= term.rows(); ++r) {
        auto& line = s.cells.emplace_back();
        for (int c = 1; c <= term.columns(); ++c) {
            const auto cell = p.cell(r, c);
            // A negative colour stands for the terminal's default, so the background falls back to
            // 0. The foreground starts at 7 and stays there for a blank, which makes blanks on the
            // same background equal.
            Seen seen{cell.text, 7, cell.bg >= 0 ? cell.bg : 0};
            // Bold sets the bright bit on the eight base colours only: bold 1 becomes 9, while 9
            // or 200 stays as it is.
            if (cell.text != " " && cell.fg >= 0)
                seen.fg = cell.bold && cell.fg < 8 ? cell.fg | 8 : cell.fg;
            line.push_back(seen);
        }
    }
    s.row = term.cursor_row();
    s.column = term.cursor_column();
    s.visible = term.cursor_visible();
    return s;
}

// The walk as bench/ref_ncurses_replay reads it.
void write_walk(const std::string& path, const std::vector<Snapshot>& screens) {
    // A screen is one line with the cursor's row, column and visibility, then two lines for each
    // row: its text, and its colours as two hex digits a cell, foreground first. Light grey on
    // black is "70".
    std::ofstream out(path);
    for (const Snapshot& s : screens) {
        out << s.row << ' ' << s.column << ' ' << (s.visible ? 1 : 0) << '\n';
        for (const auto& line : s.cells) {
            std::string colours;
            for (const Seen& cell : line) {
                out << cell.text;
                char hex[3];
                // The mask keeps each colour to a single digit, so a pair always fits the buffer
                // and the replay can find a cell's colours by its position.
                std::snprintf(hex, sizeof hex, "%x%x", cell.fg & 15, cell.bg & 15);
                colours += hex;
            }
            out << '\n' << colours << '\n';
        }
    }
    // A failed open leaves the stream in error through all the writes, so this test catches it
    // too.
    if (!out) unavailable("cannot write " + path);
}

// A private terminfo folder where `term` has the 8 ANSI colours, for the terminals
// whose entry has none though the programs draw on them in 8 colours (the DEC family):
// ncurses on the bare entry draws no colour at all, so its bytes would be those of other
// screens. "" where the entry has colours already, or tic is missing.
std::string colour_terminfo(const Bench& bench, const std::string& term) {
    const EnvChanges env = bench.environment();
    const Finished colours = run({"tput", "-T", term, "colors"}, env, false);
    // tput prints -1 for an entry without colours, so only a count above 0 means there is nothing
    // to add.
    if (colours.status != 0 || std::atoi(colours.output.c_str()) > 0) return "";
    // With -1, infocmp writes one capability to a line, which lets the colour lines be added at
    // the end of the entry.
    const Finished entry = run({"infocmp", "-1", term}, env, false);
    if (entry.status != 0) return "";
    const std::string target = bench.scratch("terminfo-" + term);
    const std::string source = target + ".src";
    {
        // The enclosing block closes the file, so its contents are on disk before tic reads it.
        std::ofstream out(source);
        std::size_t at = 0;
        while (at < entry.output.size()) {
            // When the last line has no line end, find returns npos and min brings it back to the
            // size; at then passes the size and the loop ends.
            const std::size_t end = std::min(entry.output.find('\n', at), entry.output.size());
            const std::string line = entry.output.substr(at, end - at);
            if (!line.starts_with("#")) out << line << '\n';
            at = end + 1;
        }
        // The leading tabs make these lines a continuation of the entry above. 64 pairs are the 8
        // foregrounds times the 8 backgrounds.
        out << "\tcolors#8,\n\tpairs#64,\n\top=\\E[39;49m,\n\tsetaf=\\E[3%p1%dm,\n"
               "\tsetab=\\E[4%p1%dm,\n";
    }
    if (run({"tic", "-o", target, source}, env, false).status != 0) return "";
    return target;
}

struct Walked {
    // Both lists must end up as long as the script plus one, since walk reads them by the same
    // index.
    std::vector<std::size_t> ours, ncurses;
    bool coloured_reference = false;
};

Walked walk_on(const Bench& bench, const std::string& term) {
    Walked w;
    std::vector<Snapshot> screens;
    {
        const auto p = bench.started("vorminex", menu_texts, {.term = term});
        p->quiet();
        // The bytes counted by request_bytes() are taken off, so that this entry holds the frame
        // alone.
        w.ours.push_back(p->bytes_received() - p->request_bytes());
        screens.push_back(snapshot(*p));
        for (const Step& step : walk_steps) {
            // The counter runs on through the whole session, so a step's bytes are the difference
            // across it.
            const std::size_t before = p->bytes_received();
            p->send(step.keys);
            // Waiting for the text comes before quiet(), so a pause before the new screen isn't
            // taken for its end. Steps without a text rely on quiet() alone.
            if (*step.text) expect(*p, {step.text}, "walk on " + term + ", " + step.what);
            p->quiet(100ms);
            w.ours.push_back(p->bytes_received() - before);
            screens.push_back(snapshot(*p));
        }
    }
    // The same file is written anew for each family, so walks can't run side by side in one work
    // folder.
    const std::string walk_file = bench.workdir() + "/walk.txt";
    write_walk(walk_file, screens);
    Terminal reference{.term = term, .args = {walk_file}};
    if (const std::string terminfo = colour_terminfo(bench, term); !terminfo.empty()) {
        reference.env.push_back({"TERMINFO", terminfo});
        w.coloured_reference = true;
    }
    const auto r = bench.start("ref_ncurses_replay", reference);
    r->quiet();
    w.ncurses.push_back(r->bytes_received());
    for (const Step& step : walk_steps) {
        const std::size_t before = r->bytes_received();
        r->send(" ");
        r->quiet(100ms);
        w.ncurses.push_back(r->bytes_received() - before);
        // Checks that the replay shows the same screen at this step; otherwise the two byte counts
        // would belong to different screens.
        if (*step.text && !r->term().contains(step.text))
            unavailable("ncurses replay on " + term + ", " + step.what + ": no \"" + step.text +
                        "\": " + shown(*r));
    }
    return w;
}

std::size_t sum(const std::vector<std::size_t>& values) {
    std::size_t total = 0;
    for (std::size_t v : values)
        total += v;
    return total;
}

// A zero divisor gives "0.00" instead of a division by zero; 45 against 60 gives "0.75".
std::string ratio(double a, double b) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", b > 0 ? a / b : 0.0);
    return text;
}

}  // namespace

void walk(Bench& bench) {
    std::vector<std::string> names = {"first menu frame"};
    for (const Step& step : walk_steps)
        names.emplace_back(step.what);
    // An unknown name gives names.size(), which is past the end of the counts, so the names asked
    // for must match the script exactly.
    const auto index_of = [&](std::string_view what) {
        return static_cast<std::size_t>(std::find(names.begin(), names.end(), what) -
                                        names.begin());
    };
    Detail families_table{"The walk on every terminal family (ours / ncurses)",
                          {"TERM", "ours", "ncurses", "menu to directory (40 to 80)",
                           "listing to menu (80 to 40)", "change closest to ncurses"},
                          {}};
    for (const char* term : families) {
        Walked w;
        try {
            w = walk_on(bench, term);
        } catch (const Unavailable& e) {
            // A family that can't be measured becomes a failed row with the reason as its note,
            // and the others still run. It gets no line in the families table.
            bench.add({std::string("bytes, walk, TERM=") + term, "n/a", "n/a", "each <= ncurses",
                       false, e.why});
            continue;
        }
        std::string over;
        std::size_t closest = 0;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (w.ours[i] > w.ncurses[i]) over += (over.empty() ? "" : ", ") + names[i];
            // Compares ours / ncurses by cross-multiplying, which needs no division and so allows
            // a count of 0. With 30 of 40 against 50 of 100, 30 * 100 is more than 50 * 40, so the
            // first is closer. A tie keeps the earlier change.
            if (w.ours[i] * w.ncurses[closest] > w.ours[closest] * w.ncurses[i]) closest = i;
        }
        // One change larger than ncurses fails the family, even when the total is smaller; equal
        // counts pass.
        bench.add(
            {"bytes, walk of " + std::to_string(names.size()) + " screen changes, TERM=" + term,
             bytes(sum(w.ours)) + (over.empty() ? "" : "; over ncurses: " + over),
             bytes(sum(w.ncurses)) + " (ncurses" +
                 (w.coloured_reference ? ", given 8 colours)" : ")"),
             "each <= ncurses", over.empty()});
        const std::size_t widen = index_of("menu to directory screen");
        const std::size_t narrow = index_of("listing to menu");
        families_table.rows.push_back(
            {term, bytes(sum(w.ours)), bytes(sum(w.ncurses)),
             std::to_string(w.ours[widen]) + " / " + bytes(w.ncurses[widen]),
             std::to_string(w.ours[narrow]) + " / " + bytes(w.ncurses[narrow]),
             names[closest] + " " +
                 ratio(static_cast<double>(w.ours[closest]),
                       static_cast<double>(w.ncurses[closest]))});
        // Comes after the family's own line was added, so skipping the rest loses only the
        // detailed figures. The string_view makes this compare the text, not the pointers.
        if (std::string_view(term) != "xterm-256color") continue;
        Detail detail{"Bytes of every screen change of the walk (TERM=xterm-256color)",
                      {"screen change", "ours", "ncurses", "ours / ncurses"},
                      {}};
        for (std::size_t i = 0; i < names.size(); ++i)
            detail.rows.push_back(
                {names[i], bytes(w.ours[i]), bytes(w.ncurses[i]),
                 ratio(static_cast<double>(w.ours[i]), static_cast<double>(w.ncurses[i]))});
        // The ratio is that of the two totals, not a mean of the ratios above, so large screens
        // weigh more.
        detail.rows.push_back(
            {"whole walk", bytes(sum(w.ours)), bytes(sum(w.ncurses)),
             ratio(static_cast<double>(sum(w.ours)), static_cast<double>(sum(w.ncurses)))});
        bench.add(std::move(detail));
        for (const char* change : {"menu to erase screen", "menu to rename screen"}) {
            const std::size_t i = index_of(change);
            // The goal here is a fixed size, with 90 itself passing; the ncurses count is shown
            // only for comparison.
            bench.add({std::string("bytes, ") + change, bytes(w.ours[i]),
                       bytes(w.ncurses[i]) + " (ncurses)", "<= 90 B", w.ours[i] <= 90});
        }
    }
    // Added after the loop, once the lines of all the families have been gathered.
    bench.add(std::move(families_table));
}

}  // namespace figures
