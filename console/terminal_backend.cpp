// The terminal backend: joins the guard (modes and signals), the frame writer (bytes
// out) and the key decoder (bytes in) to a real terminal on standard input and output,
// and runs the shell and the hand-over.
#include "terminal_backend.hpp"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "cp437.hpp"
#include "disk_error.hpp"
#include "frame_writer.hpp"
#include "host_errors.hpp"
#include "key_decoder.hpp"
#include "terminal_env.hpp"
#include "terminal_guard.hpp"

extern char** environ;

namespace console {
namespace {

using Millis = std::chrono::milliseconds;

// How long a poll for a key may wait when none comes: long enough that a program
// polling in a loop uses next to no processor on a busy machine too. A key that comes
// meanwhile ends the wait at once, so this costs no latency.
constexpr Millis poll_wait{8};

Millis now() {
    return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

int to_poll_timeout(Millis m) {
    return static_cast<int>(std::max<Millis::rep>(0, m.count()));
}

// The directory of the running program, so the format stand-in beside it is found.
std::string program_directory() {
    std::vector<char> buffer(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    std::string path(buffer.data(), static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The environment for the shell: ours, with the program's directory first on PATH.
std::vector<std::string> shell_environment() {
    std::vector<std::string> env;
    std::string path;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string_view entry(*e);
        if (entry.starts_with("PATH="))
            path = entry.substr(5);
        else
            env.emplace_back(entry);
    }
    if (path.empty()) path = "/usr/local/bin:/usr/bin:/bin";
    const std::string dir = program_directory();
    env.push_back("PATH=" + (dir.empty() ? path : dir + ":" + path));
    return env;
}

class RealTerminal final : public TerminalBackend {
  public:
    RealTerminal(std::unique_ptr<TerminalGuard> guard, TerminalTraits traits)
        : guard_(std::move(guard)), writer_(traits) {
        read_size();
    }

    ~RealTerminal() override = default;

    void release() override {
        if (released_) return;
        guard_->give_back();
        released_ = true;
    }

    void present(const Screen& screen) override {
        if (released_) return;
        take_events();
        // Stopped and resumed in the background: the terminal is the shell's for now.
        if (!guard_->owned()) return;
        if (!repaint_ && screen.generation() == shown_generation_ && !beep_) return;
        std::string out;
        if (writer_.fits(screen.width()))
            writer_.frame(screen, out);
        else
            writer_.notice(screen.width(), out);
        if (beep_) out += '\a';
        beep_ = false;
        repaint_ = false;
        shown_generation_ = screen.generation();
        if (!out.empty() && !write_all(guard_->output(), out)) guard_->hang_up();
    }

    Key read_key(const Screen& screen, bool wait) override {
        const Millis start = now();
        for (;;) {
            present(screen);
            // While the screen does not fit, keys wait in the terminal, in order.
            const bool reading = guard_->owned() && writer_.fits(screen.width());
            if (reading) {
                if (auto key = decoder_.next(now())) {
                    if (*key == "\x03") guard_->interrupt();
                    return *key;
                }
            }
            int timeout = -1;
            if (reading && decoder_.waiting())
                timeout = to_poll_timeout(decoder_.deadline() - now());
            else if (!wait)
                timeout = to_poll_timeout(poll_wait - (now() - start));
            pollfd fds[2] = {{guard_->input(), static_cast<short>(reading ? POLLIN : 0), 0},
                             {guard_->wake_fd(), POLLIN, 0}};
            const int ready = ::poll(fds, 2, timeout);
            if (ready < 0) continue;  // a signal: its events are taken at the top
            if (fds[1].revents & POLLIN) guard_->drain_wake();
            if (fds[0].revents & POLLIN) {
                read_byte();
                continue;
            }
            // A hang-up or a closed descriptor is reported even when not asked for.
            if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) guard_->hang_up();
            if (ready == 0 && !(reading && decoder_.waiting()) && !wait) return {};
        }
    }

    void beep() override { beep_ = true; }

    void run_shell(const Screen& screen, std::string_view command_line) override {
        std::string prepare;
        writer_.lend(screen, prepare);
        repaint_ = true;

        std::vector<std::string> env = shell_environment();
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string shell = "/bin/sh";
        std::string dash_c = "-c";
        // In code page 437 like every text of ours; the host's shell reads UTF-8.
        std::string line = cp437_to_utf8(command_line);
        char* argv[] = {shell.data(), dash_c.data(), line.data(), nullptr};

        // The child gets a process group of its own, put in front of the terminal, so
        // that a Ctrl+C typed into its dialogue reaches it alone and nothing of it
        // outlives this program. It starts with default signal actions, nothing blocked.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int s : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU})
            sigaddset(&defaults, s);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setflags(
            &attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

        hand_on_unread();
        guard_->lend(prepare);
        pid_t child = -1;
        const int failure = ::posix_spawn(&child, shell.c_str(), nullptr, &attr, argv, envp.data());
        posix_spawnattr_destroy(&attr);
        if (failure == 0) wait_for_child(child);
        guard_->take_back();
        // The child's text is not in the model, and the window may have changed meanwhile:
        // one full repaint covers what the signals reported too.
        guard_->events();
        read_size();
        writer_.invalidate();
        repaint_ = true;
        present(screen);
        if (failure != 0) throw DiskError(disk_error_for_errno(failure), shell);
    }

    // Waits for the shell started by run_shell. Stopped from the keyboard, the child stops
    // this program too, so the user's shell has the terminal; back in front, it goes on.
    // Stopped only for reading before it was put in front, it simply goes on.
    void wait_for_child(pid_t child) {
        guard_->front_to(child);
        for (;;) {
            int status = 0;
            if (::waitpid(child, &status, WUNTRACED) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (!WIFSTOPPED(status)) break;
            if (WSTOPSIG(status) == SIGTSTP) {
                guard_->front_to_self(false);
                ::raise(SIGTSTP);
            }
            guard_->front_to(child);
            ::kill(-child, SIGCONT);
        }
        guard_->front_to_self(true);
    }

    void exec_program(const Screen& screen, const std::string& path) override {
        hand_on_unread();
        guard_->give_back();
        std::string program = path;
        char* argv[] = {program.data(), nullptr};
        ::execve(program.c_str(), argv, environ);
        const int failure = errno;
        guard_->take_back();
        writer_.invalidate();
        repaint_ = true;
        present(screen);
        throw DiskError(disk_error_for_errno(failure), path);
    }

  private:
    // Bytes read ahead but not yet keys (the key after an Escape, read to tell it from a
    // sequence) go back to the terminal for whoever reads it next, in the order typed.
    // Pushed input joins the end of the queue, so what already waits there is taken out
    // and put back behind them. The first push tells whether the kernel allows it at
    // all; where it does not, those bytes are lost and nothing else is touched.
    void hand_on_unread() {
        const std::string unread = decoder_.take_unread();
        if (unread.empty()) return;
        const int fd = guard_->input();
        int queued = 0;
        if (::ioctl(fd, FIONREAD, &queued) != 0) queued = 0;
        if (!push_input(fd, unread[0])) return;
        std::string behind;
        char byte = 0;
        while (static_cast<int>(behind.size()) < queued && ::read(fd, &byte, 1) == 1)
            behind += byte;
        for (std::size_t i = 1; i < unread.size(); ++i)
            push_input(fd, unread[i]);
        for (char b : behind)
            push_input(fd, b);
    }

    static bool push_input(int fd, char byte) { return ::ioctl(fd, TIOCSTI, &byte) == 0; }

    void read_size() {
        winsize size{};
        if (::ioctl(guard_->output(), TIOCGWINSZ, &size) != 0 &&
            ::ioctl(guard_->input(), TIOCGWINSZ, &size) != 0)
            size = winsize{};
        writer_.set_terminal_size(size.ws_col, size.ws_row);
    }

    void take_events() {
        const TerminalGuard::Events e = guard_->events();
        if (e.resized) read_size();
        // Either may have left the terminal showing anything: repaint all of it.
        if (e.resized || e.resumed) {
            writer_.invalidate();
            repaint_ = true;
        }
    }

    // One byte per read, so the keys typed ahead stay with the terminal for whoever
    // reads next (a shell, the program handed over to).
    void read_byte() {
        char byte = 0;
        const ssize_t n = ::read(guard_->input(), &byte, 1);
        if (n == 1) {
            decoder_.push(byte, now());
            return;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        guard_->hang_up();
    }

    std::unique_ptr<TerminalGuard> guard_;
    FrameWriter writer_;
    KeyDecoder decoder_;
    std::uint64_t shown_generation_ = 0;
    bool repaint_ = true;
    bool beep_ = false;
    bool released_ = false;
};

}  // namespace

std::unique_ptr<TerminalBackend> TerminalBackend::open(std::string& why) {
    why = terminal_refusal(::isatty(STDIN_FILENO) == 1, ::isatty(STDOUT_FILENO) == 1,
                           std::getenv("TERM"));
    if (!why.empty()) return nullptr;
    auto guard = TerminalGuard::take(STDIN_FILENO, STDOUT_FILENO, why);
    if (!guard) return nullptr;
    return std::make_unique<RealTerminal>(std::move(guard), traits_from_environment());
}

TerminalBackend::~TerminalBackend() = default;

}  // namespace console
