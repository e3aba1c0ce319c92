// pty-walk: runs a command in a pseudo-terminal of its own and walks it as a user would,
// reading the screen through libvterm. The steps are arguments:
//   see:TEXT   wait until the screen shows TEXT (at most a minute: a hang, not a pace)
//   key:KEYS   type KEYS
//   exit:N     wait for the command to end with status N
// then `--` and the command. On a failed step it prints the step and the screen, and
// ends with 1. Usage: pty-walk [--columns N] STEP... -- COMMAND [ARG...]
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int rows = 25;
constexpr auto step_limit = std::chrono::seconds(60);

struct Walk {
    int master = -1;
    pid_t child = -1;
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    int columns = 80;
    int status = -1;  // the wait status once the child has ended
};

void send(int master, const char* bytes, size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(master, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
}

// What the terminal answers to the program's queries goes back to it, as a real one's.
void answer(const char* bytes, size_t length, void* data) {
    send(*static_cast<int*>(data), bytes, length);
}

std::string screen_text(const Walk& walk) {
    std::string text;
    for (int row = 0; row < rows; ++row) {
        std::string line;
        for (int column = 0; column < walk.columns; ++column) {
            VTermScreenCell cell;
            if (!vterm_screen_get_cell(walk.screen, VTermPos{row, column}, &cell)) continue;
            if (cell.width == 0) continue;
            if (cell.chars[0] == 0) {
                line += ' ';
                continue;
            }
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
                char utf8[6];
                const uint32_t c = cell.chars[i];
                int n = 0;
                if (c < 0x80) {
                    utf8[n++] = static_cast<char>(c);
                } else if (c < 0x800) {
                    utf8[n++] = static_cast<char>(0xC0 | (c >> 6));
                    utf8[n++] = static_cast<char>(0x80 | (c & 0x3F));
                } else {
                    utf8[n++] = static_cast<char>(0xE0 | (c >> 12));
                    utf8[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                    utf8[n++] = static_cast<char>(0x80 | (c & 0x3F));
                }
                line.append(utf8, static_cast<size_t>(n));
            }
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        text += line + "\n";
    }
    return text;
}

// Feeds what the program wrote to the terminal, waiting up to `wait_ms`; false once the
// program has closed its side.
bool pump(Walk& walk, int wait_ms) {
    pollfd p{walk.master, POLLIN, 0};
    if (::poll(&p, 1, wait_ms) <= 0) return true;
    char buffer[4096];
    const ssize_t n = ::read(walk.master, buffer, sizeof buffer);
    if (n <= 0) return !(n == 0 || errno == EIO);
    vterm_input_write(walk.vt, buffer, static_cast<size_t>(n));
    vterm_screen_flush_damage(walk.screen);
    return true;
}

bool ended(Walk& walk) {
    if (walk.status >= 0) return true;
    int status = 0;
    if (::waitpid(walk.child, &status, WNOHANG) != walk.child) return false;
    walk.status = status;
    return true;
}

bool see(Walk& walk, std::string_view text) {
    const auto until = std::chrono::steady_clock::now() + step_limit;
    while (std::chrono::steady_clock::now() < until) {
        if (screen_text(walk).find(text) != std::string::npos) return true;
        if (!pump(walk, 100) && ended(walk)) break;
    }
    return screen_text(walk).find(text) != std::string::npos;
}

bool end_with(Walk& walk, int code) {
    const auto until = std::chrono::steady_clock::now() + step_limit;
    while (!ended(walk) && std::chrono::steady_clock::now() < until)
        pump(walk, 100);
    if (!ended(walk)) return false;
    if (WIFEXITED(walk.status) && WEXITSTATUS(walk.status) == code) return true;
    std::fprintf(stderr, "pty-walk: the command ended with %s %d\n",
                 WIFEXITED(walk.status) ? "status" : "signal",
                 WIFEXITED(walk.status) ? WEXITSTATUS(walk.status) : WTERMSIG(walk.status));
    return false;
}

int usage() {
    std::fprintf(stderr,
                 "usage: pty-walk [--columns N] {see:TEXT | key:KEYS | exit:N}... -- "
                 "COMMAND [ARG...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Walk walk;
    std::vector<std::string> steps;
    int i = 1;
    if (i + 1 < argc && std::strcmp(argv[i], "--columns") == 0) {
        walk.columns = std::atoi(argv[i + 1]);
        i += 2;
    }
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
        steps.emplace_back(argv[i]);
    if (i + 1 >= argc || walk.columns < 40) return usage();
    char** command = argv + i + 1;

    winsize size{};
    size.ws_row = rows;
    size.ws_col = static_cast<unsigned short>(walk.columns);
    walk.child = ::forkpty(&walk.master, nullptr, nullptr, &size);
    if (walk.child < 0) {
        std::perror("pty-walk: forkpty");
        return 1;
    }
    if (walk.child == 0) {
        ::execvp(command[0], command);
        std::fprintf(stderr, "pty-walk: cannot run %s: %s\n", command[0], std::strerror(errno));
        ::_exit(127);
    }
    walk.vt = vterm_new(rows, walk.columns);
    vterm_set_utf8(walk.vt, 1);
    vterm_output_set_callback(walk.vt, answer, &walk.master);
    walk.screen = vterm_obtain_screen(walk.vt);
    vterm_screen_enable_altscreen(walk.screen, 1);
    vterm_screen_reset(walk.screen, 1);

    for (const std::string& step : steps) {
        const std::string_view what = std::string_view(step).substr(0, step.find(':') + 1);
        const std::string_view rest = std::string_view(step).substr(what.size());
        bool done = false;
        if (what == "see:") {
            done = see(walk, rest);
        } else if (what == "key:") {
            send(walk.master, rest.data(), rest.size());
            done = true;
        } else if (what == "exit:") {
            done = end_with(walk, std::atoi(std::string(rest).c_str()));
        } else {
            ::kill(walk.child, SIGKILL);
            return usage();
        }
        if (!done) {
            std::fprintf(stderr, "pty-walk: step '%s' failed; the screen:\n%s", step.c_str(),
                         screen_text(walk).c_str());
            if (!ended(walk)) ::kill(walk.child, SIGKILL);
            return 1;
        }
    }
    if (!ended(walk)) {
        ::kill(walk.child, SIGKILL);
        ::waitpid(walk.child, nullptr, 0);
    }
    vterm_free(walk.vt);
    return 0;
}
