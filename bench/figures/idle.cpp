// Wake-ups while a program waits for a key, at every place it waits, all of them side by
// side for the same seconds, on a terminal that keeps up and answers as xterm does:
// the process's context switches (from /proc/PID/status) and its processor time, beside
// the ncurses program at its menu and its field.
#include <fstream>
#include <thread>

#include "measures.hpp"

namespace figures {
namespace {

// The sum takes both kinds of switch: the voluntary ones, when the process blocks, and the others,
// when the scheduler takes the processor away. The count runs from the process's start, so a
// figure for a period needs two readings.
long wake_ups(pid_t pid) {
    return proc_status(pid, "voluntary_ctxt_switches") +
           proc_status(pid, "nonvoluntary_ctxt_switches");
}

// Seconds on the processor, as the scheduler counts them.
double cpu_seconds(pid_t pid) {
    // The first number in schedstat is the time spent on the processor, in nanoseconds; the rest
    // of the line is left unread. If the file cannot be opened the result is 0.
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    double nanoseconds = 0;
    schedstat >> nanoseconds;
    return nanoseconds / 1e9;
}

// One spot to wait at: the keys that lead there from the program's first screen, and the text that
// proves it was reached.
struct Place {
    const char* place;
    const char* program;
    const char* keys;
    const char* text;
};

// The place names also pair the rows: "menu" and "text field" stand here once for each of two
// programs, and the equal name is what finds the reference later.
constexpr Place places[] = {
    {"menu", "vorminex", "", "Q  - Quit"},
    {"text field", "vorminex", "e", "File name:"},
    {"is this correct", "vorminex", "ex\r", "Is this correct"},
    {"disk question", "vorminex", "d\r\r", "(Y/N)?"},
    {"quit question", "vorminex", "q", "Load - Menu"},
    {"title screen", "tarnwick", "", "Press any key to continue."},
    {"menu", "ref_ncurses_menu", "", "Q  - Quit"},
    {"text field", "ref_ncurses_menu", "e", "File name:"},
};

// The three numbers first hold the readings at the start of the wait, then are overwritten with
// what was spent during it.
struct Waiting {
    const Place* place;
    std::unique_ptr<PtyProgram> p;
    double cpu = 0;
    long woken = 0;
    std::size_t sent = 0;
};

}  // namespace

void idle(Bench& bench) {
    std::vector<Waiting> waiting;
    for (const Place& place : places) {
        auto p = bench.start(place.program);
        // The first screen has to be there before the keys go out, and each program shows its own.
        expect(*p,
               {std::string_view(place.program) == "tarnwick" ? title_texts.begin()[0]
                                                              : menu_texts.begin()[0]},
               std::string(place.program) + " did not start");
        p->send(place.keys);
        expect(*p, {place.text}, std::string(place.program) + ": no \"" + place.text + "\"");
        waiting.push_back({&place, std::move(p)});
    }
    // A second pass, once every program has reached its place, so that start-up and the drawing of
    // the screen come before the first readings.
    for (Waiting& w : waiting) {
        w.p->quiet(300ms);
        w.cpu = cpu_seconds(w.p->pid());
        w.woken = wake_ups(w.p->pid());
        w.sent = w.p->bytes_received();
    }
    const auto start = std::chrono::steady_clock::now();
    const auto length = std::chrono::duration<double>(bench.settings().idle);
    while (std::chrono::steady_clock::now() - start < length) {
        // Reading goes on during the wait, without blocking on any one program, so that whatever
        // they write is taken in and counted.
        for (Waiting& w : waiting)
            w.p->read_some(0ms);
        std::this_thread::sleep_for(50ms);
    }
    const double elapsed = seconds(std::chrono::steady_clock::now() - start);
    std::map<std::string, std::string> reference;
    for (Waiting& w : waiting) {
        // Processor time becomes a percentage of the elapsed time: 0.02 s used over 10 s gives
        // 0.2.
        w.cpu = 100 * (cpu_seconds(w.p->pid()) - w.cpu) / elapsed;
        w.woken = wake_ups(w.p->pid()) - w.woken;
        w.sent = w.p->bytes_received() - w.sent;
    }
    auto said = [](const Waiting& w) {
        char text[96];
        std::snprintf(text, sizeof text, "%ld wake-ups, %.3f %% CPU, %zu B sent", w.woken, w.cpu,
                      w.sent);
        return std::string(text);
    };
    // The reference texts are gathered before any row is made, since the ncurses entries come last
    // in the table.
    for (const Waiting& w : waiting)
        if (std::string_view(w.place->program) == "ref_ncurses_menu")
            reference[w.place->place] = said(w) + " (ncurses)";
    char length_text[32];
    std::snprintf(length_text, sizeof length_text, "%g s", bench.settings().idle);
    for (const Waiting& w : waiting) {
        if (std::string_view(w.place->program) == "ref_ncurses_menu") continue;
        // A place the ncurses program does not have, such as the disk question, shows "-" for its
        // reference.
        const auto ref = reference.find(w.place->place);
        bench.add(
            {std::string("idle ") + length_text + ", " + w.place->program + " " + w.place->place,
             said(w), ref != reference.end() ? ref->second : "-", "0 wake-ups", w.woken == 0});
    }
}

}  // namespace figures
