// See bench.hpp.
#include "bench.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace figures {
namespace {

namespace fs = std::filesystem;
using testing_support::TerminalReplies;

// What each kind of terminal answers to the programs' requests, as such terminals do:
// xterm and tmux name themselves (so the programs repeat characters there), GNU screen
// gives its secondary attributes, the linux console and the DEC family their primary
// ones; every one of them reports its status. The programs learn from these what their
// TERM alone does not say.
TerminalReplies replies_of(std::string_view term) {
    // Without a dash, find gives npos and substr keeps the whole name; "xterm-256color" becomes
    // "xterm". A name that matches none of the cases below gets the ANSI console's answers at the
    // end.
    const std::string_view base = term.substr(0, term.find('-'));
    if (base == "xterm")
        return {"\x1bP>|XTerm(390)\x1b\\", "\x1b[>41;390;0c", "\x1b[?64;1;2;6;9;15;18;21;22c"};
    if (base == "tmux") return {"\x1bP>|tmux 3.4\x1b\\", "\x1b[>84;0;0c", "\x1b[?1;2c"};
    if (base == "screen") return {"", "\x1b[>83;40903;0c", "\x1b[?1;2c"};
    if (base == "linux") return {"", "", "\x1b[?6c"};
    if (base == "vt100") return {"", "", "\x1b[?1;2c"};
    if (base == "vt220") return {"", "\x1b[>1;10;0c", "\x1b[?62;1;2;6;7;8;9c"};
    // An ANSI console tells the cursor's place and nothing else.
    return {"", "", "", false, true};
}

}  // namespace

void unavailable(const std::string& why) {
    // Thrown, not returned: a function with a result, such as program() or place_of(), can end in
    // this call without a return value.
    throw Unavailable{why};
}

long proc_status(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // The colon is part of the match, so a key that only begins a longer name is not taken for it.
    // For "VmHWM:    1234 kB" atol skips the blanks after the colon and stops at " kB", giving
    // 1234. When the process is gone the file does not open, the loop never runs and the result is
    // 0.
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(key + ":")) return std::atol(line.c_str() + key.size() + 1);
    return 0;
}

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

Bench::Bench(Settings settings) : settings_(std::move(settings)) {
    // mkdtemp writes the final name over the X's, so this has to be a writable array, not a
    // pointer to a literal.
    char pattern[] = "/tmp/tarnwick-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) unavailable("cannot make a scratch folder");
    workdir_ = pattern;
    fs::create_directories(drive_c());
    for (const char* name : {"A.TXT", "B.WKS", "REPORT.WKS", "LETTER.TXT"}) {
        const int fd =
            ::open((drive_c() + "/" + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, "x\n", 2) != 2) unavailable("cannot write the scratch files");
        ::close(fd);
    }
    // These two must match the XDG paths that environment() hands to the programs.
    fs::create_directories(workdir_ + "/home/data");
    fs::create_directories(workdir_ + "/home/state");
}

Bench::~Bench() {
    // The overload with an error_code does not throw on a file it cannot remove, which matters in
    // a destructor that may run while an Unavailable is on its way up.
    std::error_code ignored;
    fs::remove_all(workdir_, ignored);
}

std::string Bench::program(const std::string& name) const {
    // bin/ comes first, so a name built in both folders means the one in bin/. The path is made
    // absolute because start() runs the program in drive_c(), where a relative build path would
    // lead elsewhere.
    for (const char* folder : {"/bin/", "/bench/"}) {
        const std::string path = fs::absolute(settings_.build).string() + folder + name;
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    unavailable(name + " is not built in " + settings_.build);
}

std::string Bench::scratch(const std::string& name) const {
    const std::string path = workdir_ + "/" + name;
    // Asking for the same name again wipes what the earlier caller left there, so two measures
    // running at once need different names.
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
}

EnvChanges Bench::environment(const EnvChanges& more) const {
    EnvChanges env = {{"PATH", "/usr/local/bin:/usr/bin:/bin"},
                      {"HOME", workdir_ + "/home"},
                      {"XDG_DATA_HOME", workdir_ + "/home/data"},
                      {"XDG_STATE_HOME", workdir_ + "/home/state"}};
    // Appended, not merged: a variable given in both stands twice in the list, the one from `more`
    // later.
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

std::unique_ptr<PtyProgram> Bench::start(const std::string& name, const Terminal& terminal) const {
    testing_support::PtyOptions options;
    options.columns = terminal.columns;
    options.rows = terminal.rows;
    options.args = terminal.args;
    options.cwd = drive_c();
    options.inherit_environment = false;
    // The order is the bench's own variables, then TERM, then the terminal's, so what a measure
    // sets in Terminal::env comes last.
    options.env = environment({{"TERM", terminal.term}});
    options.env.insert(options.env.end(), terminal.env.begin(), terminal.env.end());
    options.answers = terminal.answers;
    options.replies = replies_of(terminal.term);
    std::string failure;
    options.on_failure = [&failure](const std::string& what) { failure = what; };
    const std::string path = name.starts_with("/") ? name : program(name);
    auto p = std::make_unique<PtyProgram>(path, std::move(options));
    if (!p->started()) unavailable(name + ": " + failure);
    return p;
}

std::unique_ptr<PtyProgram> Bench::started(const std::string& name, const Texts& texts,
                                           const Terminal& terminal) const {
    auto p = start(name, terminal);
    // If this throws, the unique_ptr destroys the program on the way out.
    expect(*p, texts, name + " did not start");
    return p;
}

bool shows(const PtyProgram& p, const Texts& texts) {
    for (std::string_view t : texts)
        if (!p.term().contains(t)) return false;
    return true;
}

std::string shown(const PtyProgram& p) {
    std::string text;
    for (int r = 1; r <= p.term().rows(); ++r) {
        // Blank rows are dropped and leading spaces cut, so rows "  Menu", "" and "  Quit" become
        // "Menu / Quit".
        std::string line = p.row_text(r);
        const auto first = line.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        if (!text.empty()) text += " / ";
        text += line.substr(first);
    }
    if (text.empty()) text = "nothing";
    return text.size() > 200 ? text.substr(0, 200) + "..." : text;
}

void expect(PtyProgram& p, const Texts& texts, const std::string& what,
            std::chrono::milliseconds timeout) {
    // The message is put together only after the wait has failed, so it shows the screen as it was
    // at the timeout.
    if (!p.wait_for([&] { return shows(p, texts); }, timeout))
        unavailable(what + ": the terminal shows " + shown(p));
}

std::pair<int, int> place_of(const PtyProgram& p, std::string_view utf8) {
    for (int r = 1; r <= p.term().rows(); ++r) {
        // Cell by cell, since a glyph may take more than one byte.
        std::string line;
        // Holds one entry for each byte of `line`, so a byte offset found in the text leads back
        // to its column. With "║" (three bytes) in column 1 and "A" in column 2 it is {1, 1, 1,
        // 2}; "A" is found at byte 3, which gives column 2.
        std::vector<int> column_at;
        for (int c = 1; c <= p.term().columns(); ++c) {
            const std::string text = p.cell(r, c).text;
            column_at.insert(column_at.end(), text.size(), c);
            line += text;
        }
        const auto at = line.find(utf8);
        if (at != std::string::npos) return {r, column_at[at]};
    }
    unavailable("no \"" + std::string(utf8) + "\" on the screen: " + shown(p));
}

// The program must be at its menu when this is called, since the first key is the menu's "d".
double timed_listing(PtyProgram& p, const std::string& path, std::chrono::milliseconds timeout) {
    p.send("d");
    expect(p, {"Drive/Path to use"}, "no directory prompt");
    p.send(path + "\r\r");
    expect(p, {"Is disk drive ready (Y/N)?"}, "no disk question");
    p.settle(quiet_before_key);
    const auto start = std::chrono::steady_clock::now();
    p.send("y");
    expect(p, {"File(s)", "Press any key to continue"}, "the listing did not end", timeout);
    // Counted to the moment the terminal last gave output, not to the return of expect, so the
    // time spent checking the screen afterwards is left out.
    const double took = seconds(p.last_read_at() - start);
    p.send(" ");
    expect(p, menu_texts, "no menu after the listing");
    return took;
}

Finished run(const std::vector<std::string>& argv, const EnvChanges& env, bool must_succeed,
             const std::string& cwd) {
    int pipe[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child; the copies that dup2 makes
    // on 1 and 2 stay open across the exec.
    if (::pipe2(pipe, O_CLOEXEC) != 0) unavailable(std::string("pipe: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 2);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<std::string> args = argv;
    std::vector<std::string> environment = testing_support::make_environment(env, false);
    std::vector<char*> envp = testing_support::pointers(environment);
    pid_t pid = -1;
    // posix_spawnp returns the error number instead of setting errno, hence strerror(failed)
    // below.
    const int failed = ::posix_spawnp(&pid, args[0].c_str(), &actions, nullptr,
                                      testing_support::pointers(args).data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    Finished done;
    if (failed != 0) {
        ::close(pipe[0]);
        unavailable(argv[0] + ": " + std::strerror(failed));
    }
    char buffer[4096];
    // The output is read to its end before waitpid: a child that fills the pipe would otherwise
    // block in its write while we wait for it to exit. The end comes only once every write end is
    // closed, ours above included.
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        done.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe[0]);
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal gets 128 plus its number, as in a shell: signal 9 gives 137, so it
    // counts as failed below.
    done.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    if (must_succeed && done.status != 0)
        unavailable(argv[0] + " failed (" + std::to_string(done.status) +
                    "): " + done.output.substr(0, 200));
    return done;
}

double timed_run(const std::vector<std::string>& argv, const EnvChanges& env) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Must follow the opening of 1, since the actions run in the order they were added and this
    // one copies what 1 is by then.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> args = argv;
    std::vector<std::string> environment = testing_support::make_environment(env, false);
    std::vector<char*> envp = testing_support::pointers(environment);
    pid_t pid = -1;
    // The quiet the programs get before their timed key, so both start from an idle machine.
    std::this_thread::sleep_for(quiet_before_key);
    // Started after the arguments, the environment and the quiet, so the figure holds only the
    // spawn, the run and the wait.
    const auto start = std::chrono::steady_clock::now();
    const int failed = ::posix_spawnp(&pid, args[0].c_str(), &actions, nullptr,
                                      testing_support::pointers(args).data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) unavailable(argv[0] + ": " + std::strerror(failed));
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    // Taken before the status is looked at; a failed run gives no figure at all.
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0) unavailable(argv[0] + " failed");
    return seconds(end - start);
}

}  // namespace figures
