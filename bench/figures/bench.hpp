// What every measure of the bench shares: where the built programs and the references
// are, a scratch folder to run them in, the programs started on a terminal of a given
// kind, other programs run and timed, and the tables the figures go into. Each measure
// is a function of its own (measures.hpp).
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pty_program.hpp"
#include "table.hpp"

namespace figures {

using testing_support::EnvChanges;
using testing_support::PtyProgram;
using namespace std::chrono_literals;

// A measure that could not be taken; `why` says so in its row.
struct Unavailable {
    std::string why;
};
[[noreturn]] void unavailable(const std::string& why);

struct Settings {
    std::string build;     // the build tree, with bin/ and bench/
    std::string markdown;  // where the tables also go as Markdown, or ""
    std::vector<std::string> only;
    int batches = 6;     // start-up: batches, each with every program's runs shuffled
    int runs = 51;       // start-up runs of each program in a batch
    int keys = 300;      // keys for the echo latency
    double idle = 10;    // seconds idle at each place a program waits
    int disk_runs = 21;  // erase, rename and format runs, each beside its tool's
    int list_runs = 5;   // listings per size and program
    std::vector<long> sizes = {1000, 10000, 100000, 1000000};
};

// The terminal a program is started on: its name, how it answers, its size.
struct Terminal {
    std::string term = "xterm-256color";
    EnvChanges env{};     // over the bench's own environment
    bool answers = true;  // as a terminal of its kind answers; false: nothing
    std::vector<std::string> args{};
    int columns = 80;
    int rows = 25;
};

// Texts a screen shows, all of them.
using Texts = std::vector<std::string_view>;

// What the screens the measures wait for show.
// How long the machine is left quiet before a timed key or a timed tool: a user's key comes
// after a pause.
inline constexpr std::chrono::milliseconds quiet_before_key{50};

inline const Texts menu_texts = {"The Tarnwick Spreadsheet",     "Disk Command Menu",
                                 "F  - Format a disk",           "E  - Erase a file",
                                 "R  - Rename a file",           "D  - Directory",
                                 "Q  - Quit - Load systems menu"};
inline const Texts title_texts = {"THE TARNWICK SPREADSHEET", "Version 1.00",
                                  "Press any key to continue."};

class Bench {
  public:
    explicit Bench(Settings settings);
    ~Bench();
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    const Settings& settings() const { return settings_; }
    // A built program (bin/) or reference (bench/); unavailable when it is not built.
    std::string program(const std::string& name) const;
    const std::string& workdir() const { return workdir_; }
    // Where the programs run: their drive C:, with a few small files.
    std::string drive_c() const { return workdir_ + "/c"; }
    // A folder of its own in the scratch folder, made empty.
    std::string scratch(const std::string& name) const;
    // The environment every program of the bench gets (a scratch home and state
    // directory, the tools' PATH), with `more` over it.
    EnvChanges environment(const EnvChanges& more = {}) const;

    // `name` (a built program or reference, or an absolute path) started on `terminal`
    // in drive_c().
    std::unique_ptr<PtyProgram> start(const std::string& name, const Terminal& terminal = {}) const;
    // The same, once it shows `texts`; unavailable otherwise.
    std::unique_ptr<PtyProgram> started(const std::string& name, const Texts& texts,
                                        const Terminal& terminal = {}) const;

    void add(Row row) { tables_.rows.push_back(std::move(row)); }
    void add(Detail detail) { tables_.details.push_back(std::move(detail)); }
    Tables& tables() { return tables_; }

  private:
    Settings settings_;
    std::string workdir_;
    Tables tables_;
};

// Whether the terminal shows every one of `texts`.
bool shows(const PtyProgram& p, const Texts& texts);
// What the terminal shows, for the message of a measure that failed.
std::string shown(const PtyProgram& p);
// Waits until the terminal shows every one of `texts`; unavailable, saying `what`, if not.
void expect(PtyProgram& p, const Texts& texts, const std::string& what,
            std::chrono::milliseconds timeout = 5s);
// Row and column (from 1) where `utf8` begins on the screen; unavailable when it is not.
std::pair<int, int> place_of(const PtyProgram& p, std::string_view utf8);

// At vorminex's menu: lists `path` (every file), timed from the Y to the disk question
// to the listing's last screen on the terminal; seconds, back at the menu after.
double timed_listing(PtyProgram& p, const std::string& path,
                     std::chrono::milliseconds timeout = 5s);

// Runs `argv` to its end in `cwd` (this process's own when empty), its output taken;
// unavailable when it cannot start, or fails and `must_succeed`.
struct Finished {
    int status = -1;
    std::string output;
};
Finished run(const std::vector<std::string>& argv, const EnvChanges& env, bool must_succeed = true,
             const std::string& cwd = "");
// Seconds from starting `argv` to its end, its output thrown away; unavailable when it
// fails.
double timed_run(const std::vector<std::string>& argv, const EnvChanges& env);

// A number of /proc/PID/status (VmHWM, voluntary_ctxt_switches ...); 0 when absent.
long proc_status(pid_t pid, const std::string& key);

// Seconds between two instants.
double seconds(std::chrono::steady_clock::duration d);

}  // namespace figures
