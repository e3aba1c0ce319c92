// screen-pictures DIR: runs the title program, the systems menu and the disk-command
// program on the virtual backend with the keys a user would type, and writes the screens
// a user meets as SVG into DIR: title, menu, diskcmd, erase, rename, format, directory
// and error. The format dialogue is the built format stand-in's own output.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "diskcmd.hpp"
#include "screen_svg.hpp"
#include "services/virtual_backend.hpp"
#include "sys/spawn.hpp"
#include "systems_menu.hpp"
#include "text/cp437.hpp"
#include "title.hpp"

// Makes each picture from a fresh Run, which joins a scripted VirtualBackend, a Disk over
// temporary drives and a Console. picture runs a program body until its keys run out or it hands
// over, picks the wanted screen and gives it to save, which writes the SVG. The drives are made
// once and shared, so a change made by one script is there for the later ones, and the order of
// the calls in main matters. The format program runs as a real child process, started when a
// program under way asks for a shell.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using console::Key;

// A package directory and the demo's two diskettes, made afresh for the pictures.
struct Drives {
    // The package and both diskettes lie below this directory, so removing it removes them all.
    fs::path root;
    fs::path c() const { return root / "package"; }
    fs::path a() const { return root / "a"; }
    fs::path b() const { return root / "b"; }
};

void write_file(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

std::optional<Drives> make_drives() {
    std::string pattern = (fs::temp_directory_path() / "screen-pictures-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable string, and pattern holds the real
    // path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
    Drives d{pattern};
    // Nine items, because the title program reads the ninth for its status row: the 5 here is
    // shown as "Ed 5".
    write_file(d.c() / "status.dat", "1\n0\n0\n0\n0\n0\n0\n0\n5\n");
    write_file(d.a() / ".diskette", "");
    write_file(d.a() / "BUDGET.WKS", "Budget,1987\nRent,450\nFood,210\n");
    write_file(d.a() / "LETTER.TXT", "Dear customer,\nyour diskette is enclosed.\n");
    write_file(d.a() / "README.TXT", "Sample data diskette.\n");
    write_file(d.a() / "ACCOUNTS/1987.WKS", "Jan,310\nFeb,295\n");
    write_file(d.b() / ".diskette", "");
    return d;
}

// One Key for each byte, so a script's size is also its number of keys; picture counts on that to
// find its frame.
std::vector<Key> keys(std::string_view text) {
    std::vector<Key> out;
    for (char c : text)
        out.emplace_back(1, c);
    return out;
}

// What the format stand-in prints up to the point where it waits for Enter; its input is
// then closed, which cancels with nothing changed.
std::string format_prompt(const std::string& drive_a) {
    console::Pipe in, out;
    if (console::make_pipe(in) != 0 || console::make_pipe(out) != 0) return "";
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (!std::string_view(*e).starts_with("TARNWICK_DRIVE_")) env.emplace_back(*e);
    env.push_back("TARNWICK_DRIVE_A=" + drive_a);
    const std::string program = std::string(TARNWICK_BIN_DIR) + "/format";
    console::ExecPlan plan(program, {program, "A:"}, env);
    plan.fds = {in.read.get(), out.write.get(), STDERR_FILENO, -1};
    const console::Spawned format = console::spawn(plan);
    in.read.reset();
    out.write.reset();
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (format.failure == 0 && !text.ends_with("when ready...")) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{out.read.get(), POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[512];
        const ssize_t n = ::read(out.read.get(), buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    in.write.reset();
    out.read.reset();
    if (format.pid > 0) ::waitpid(format.pid, nullptr, 0);
    return text;
}

// The order of the members matters: con is built from backend and disk, and members are
// initialised in the order they are declared.
struct Run {
    console::VirtualBackend backend;
    console::Disk disk;
    console::Console con;

    Run(const Drives& d, const std::vector<Key>& script)
        : backend(script), disk(table(d)), con(backend, disk) {
        // Whatever the command, the answer is the format prompt. The lambda keeps a reference to
        // d, so the drives must outlive the Run.
        backend.on_shell([&d](std::string_view) {
            // As the stand-in's terminal passes it on: each line end as CR LF.
            std::string output;
            for (char c : format_prompt(d.a().string())) {
                if (c == '\n') output += '\r';
                output += c;
            }
            return console::ShellRun{output, 0};
        });
    }
    static console::DriveTable table(const Drives& d) {
        console::DriveTable t(d.c().string());
        t.map('A', d.a().string());
        t.map('B', d.b().string());
        return t;
    }
    void program(void (*body)(console::Console&)) {
        // Both exceptions are ordinary ends: the script has no more keys, or the program hands
        // over as the title does to "MENU". Any other exception goes on to the caller.
        try {
            body(con);
        } catch (const console::ScriptEnded&) {
        } catch (const console::HandedOver&) {
        }
    }
};

bool save(const console::Screen* screen, const fs::path& out) {
    if (screen == nullptr) {
        std::fprintf(stderr, "screen-pictures: no screen for %s\n", out.c_str());
        return false;
    }
    std::ofstream(out, std::ios::binary) << tools::screen_svg(*screen);
    std::printf("%s\n", out.c_str());
    return true;
}

// The screen that waits for the key after `script`, or the screen during the format
// dialogue.
bool picture(const Drives& d, void (*body)(console::Console&), std::string_view script,
             const fs::path& out, bool at_shell = false) {
    Run run(d, keys(script));
    run.program(body);
    const auto& frames = run.backend.frames();
    // frames[0] is the screen before any key and frames[n] the one after n keys. "eA:LETTER.TXT\r"
    // has 14 keys, so its picture is frames[14]. A program that ended sooner has no such frame,
    // and the null screen makes save report it.
    const std::size_t shown = script.size();
    const console::Screen* screen = nullptr;
    // During the format dialogue the program waits for no key, so the picture comes from the last
    // screen kept for a shell run.
    if (at_shell)
        screen =
            run.backend.shell_screens().empty() ? nullptr : &run.backend.shell_screens().back();
    else if (frames.size() > shown)
        screen = &frames[shown];
    // The screen belongs to run's backend, so it must be written before run goes out of scope.
    return save(screen, out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: screen-pictures DIR\n");
        return 2;
    }
    const fs::path dir = argv[1];
    fs::create_directories(dir);
    const auto drives = make_drives();
    if (!drives) {
        std::perror("screen-pictures");
        return 1;
    }
    const Drives& d = *drives;
    bool ok = picture(d, title::run, "", dir / "title.svg");
    // The call stands before && ok, so one failed picture does not keep the rest from being made.
    ok = picture(d, stand_ins::systems_menu, "", dir / "menu.svg") && ok;
    ok = picture(d, diskcmd::run, "", dir / "diskcmd.svg") && ok;
    ok = picture(d, diskcmd::run, "eA:LETTER.TXT\r", dir / "erase.svg") && ok;
    ok = picture(d, diskcmd::run, "rA:BUDGET.WKS\rA:BUDGET87.WKS\ry", dir / "rename.svg") && ok;
    ok = picture(d, diskcmd::run, "f\ry", dir / "format.svg", true) && ok;
    ok = picture(d, diskcmd::run, "dA:\r\ry", dir / "directory.svg") && ok;
    // REPORT.WKS is not among the files put on drive A, so the confirmed erase has nothing to find
    // and leads to the error screen.
    ok = picture(d, diskcmd::run, "eA:REPORT.WKS\ryy", dir / "error.svg") && ok;
    fs::remove_all(d.root);
    return ok ? 0 : 1;
}
