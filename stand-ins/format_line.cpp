// See format.hpp: how the format stand-in reads an answer. On a terminal it shows a key
// only when it takes it, as the old command did from the keyboard buffer: a key typed
// ahead shows after the question it answers, never before it. On anything else (a pipe,
// a file) it reads a line as it comes and shows nothing.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "format.hpp"
#include "sys/stop_here.hpp"

namespace stand_ins {
namespace {

// A line longer than this is not an answer; only its start is kept (and shown, so that
// it stays on its row, after any prompt, where Backspace can take it back).
constexpr std::size_t longest_answer = 40;

// The terminal's modes while an answer is read, and the ones to put back; read by the
// signal handlers too.
termios found_modes{};
termios answer_modes{};
volatile sig_atomic_t modes_changed = 0;
// The last answer ended with a CR: an LF right after it is the rest of the same Enter.
bool after_cr = false;

std::size_t characters(const std::string& text) {
    std::size_t n = 0;
    for (const char c : text)
        n += starts_character(c) ? 1 : 0;
    return n;
}

// Adds `c` to `line` unless the line is full: a character is kept whole or not at all.
// True when it is kept.
bool keep(std::string& line, char c, bool& taking) {
    if (starts_character(c)) taking = characters(line) < longest_answer;
    if (taking) line += c;
    return taking;
}

void show(const char* bytes) {
    std::fputs(bytes, stdout);
    std::fflush(stdout);
}

void on_exit_signal(int signal) {
    restore_answer_modes();
    // The action is the default again: the status says which signal ended the program.
    ::raise(signal);
}

// Every signal that ends the program while an answer is read gives the terminal its
// modes back first. Ctrl+C has its own handler (format.cpp), which does the same.
void restore_modes_on_exit_signals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (const int signal : {SIGHUP, SIGQUIT, SIGTERM})
        handle_unless_ignored(signal, on_exit_signal);
}

// Ctrl+Z while an answer is read: the shell gets its modes back, and `fg` gives the
// answer its own again (from the background, setting them stops this program until then).
void on_stop(int) {
    const int saved_errno = errno;
    if (modes_changed != 0) ::tcsetattr(0, TCSANOW, &found_modes);
    console::stop_here();
    if (modes_changed != 0) ::tcsetattr(0, TCSANOW, &answer_modes);
    errno = saved_errno;
}

void give_modes_back_on_stop() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    handle_unless_ignored(SIGTSTP, on_stop, SA_RESTART);
}

// The terminal reads one key at a time and echoes none; its signal keys stay signals.
class KeyAtATime {
  public:
    explicit KeyAtATime(const termios& found) {
        restore_modes_on_exit_signals();
        give_modes_back_on_stop();
        termios modes = found;
        modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
        modes.c_lflag |= ISIG;
        // Enter as the terminal sends it: a CR, an LF or a CR LF pair.
        modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
        modes.c_cc[VMIN] = 1;
        modes.c_cc[VTIME] = 0;
        found_modes = found;
        answer_modes = modes;
        modes_changed = 1;
        if (::tcsetattr(0, TCSANOW, &modes) != 0) modes_changed = 0;
    }
    ~KeyAtATime() { restore_answer_modes(); }
    KeyAtATime(const KeyAtATime&) = delete;
    KeyAtATime& operator=(const KeyAtATime&) = delete;
};

bool read_keys(const termios& found, std::string& line) {
    // Before the question shows: a key typed once it shows is never the terminal's to echo.
    const KeyAtATime keys(found);
    std::fflush(stdout);
    const auto is = [&](unsigned char b, int which) {
        return found.c_cc[which] != _POSIX_VDISABLE && b == found.c_cc[which];
    };
    bool taking = false;  // the bytes of the character begun are kept
    for (bool first = true;; first = false) {
        char c = 0;
        const ssize_t n = ::read(0, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        const auto b = static_cast<unsigned char>(c);
        if (c == '\n' && first && after_cr) continue;
        if (c == '\r' || c == '\n') {
            after_cr = c == '\r';
            show("\n");
            return true;
        }
        if (is(b, VERASE) || b == 0x7F || b == 0x08) {
            if (line.empty()) continue;
            const bool control = static_cast<unsigned char>(line.back()) < 0x20;
            while (!starts_character(line.back()))
                line.pop_back();
            line.pop_back();
            show(control ? "\b\b  \b\b" : "\b \b");
            continue;
        }
        // At the start of a line, as on a terminal that reads lines: the end of input.
        if (is(b, VEOF) && line.empty()) return false;
        if (!keep(line, c, taking)) continue;
        if (b < 0x20) {
            // A control is part of the answer (Escape, Tab, a cursor key), so a line of
            // nothing else is no bare Enter; shown as a terminal echoes one, ^[ for Escape.
            const char caret[] = {'^', static_cast<char>(b + 0x40), '\0'};
            show(caret);
            continue;
        }
        std::fputc(c, stdout);
        std::fflush(stdout);
    }
}

// As the line comes: without its line end (LF, or CR LF); false when the input ends,
// hangs up or fails before a line end.
bool read_plain_line(std::string& line) {
    bool taking = false;
    for (int c = std::getchar(); c != '\n'; c = std::getchar()) {
        if (c == EOF) return false;
        keep(line, static_cast<char>(c), taking);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

}  // namespace

bool read_answer(std::string& line) {
    line.clear();
    termios found{};
    if (::tcgetattr(0, &found) != 0) {
        std::fflush(stdout);
        return read_plain_line(line);
    }
    return read_keys(found, line);
}

void handle_unless_ignored(int signal, void (*handler)(int), int flags) {
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

void restore_answer_modes() {
    if (modes_changed == 0) return;
    ::tcsetattr(0, TCSANOW, &found_modes);
    modes_changed = 0;
}

}  // namespace stand_ins
