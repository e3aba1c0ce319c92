// The shell dialogue, Terminal::run_shell: the command line runs on a pseudo-terminal of
// its own; what it writes is interpreted into the screen model and shown frame by frame
// inside the centred screen, and what the user types goes to it as typed. The real
// terminal stays in this program's modes throughout.
#include "terminal/terminal.hpp"

#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <string>

#include "terminal/child.hpp"
#include "terminal/child_screen.hpp"
#include "terminal/pty_child.hpp"
#include "text/cp437.hpp"

namespace console {
namespace {

// Keys read but not yet taken by the child's terminal. Beyond this many, the rest wait
// in the real terminal, so a flood costs no memory and Ctrl+Z still works.
constexpr std::size_t keys_held_at_most = 4096;

// False when the descriptor has nothing more to give: end of input or a failure.
bool read_some(int fd, std::size_t at_most, std::string& into) {
    std::array<char, 16384> buffer;
    const ssize_t n = ::read(fd, buffer.data(), std::min(at_most, buffer.size()));
    if (n > 0) {
        into.append(buffer.data(), static_cast<std::size_t>(n));
        return true;
    }
    return n < 0 && (errno == EINTR || errno == EAGAIN);
}

}  // namespace

int Terminal::run_shell(Screen& screen, std::string_view command_line, int& exit_status) {
    // In code page 437 like every text of ours; the host's shell reads UTF-8.
    const std::string line = cp437_to_utf8(command_line);
    ShellPath path;
    if (const int failure = shell_path(program_directory(), path); failure != 0) return failure;
    // The modes found, as a terminal of the user's would have them, but without flow
    // control: its output goes into the screen, never too fast, and a dialogue stopped
    // by a Ctrl+S would wait for a Ctrl+Q stuck behind the lines it has not read yet.
    termios modes = guard_->found_modes();
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    PtyChild child;
    if (const int failure = start_on_pty(line, child_environment(path.entry), modes, screen.width(),
                                         Screen::rows, path.keep.get(), child);
        failure != 0)
        return failure;
    path.keep.reset();
    guard_->adopt_child(child.pid);
    const int status = converse(screen, child.pid, child.master.get());
    guard_->child_gone();
    exit_status = shell_status(status);
    // Closing the master side hangs up whatever of the dialogue still runs.
    return 0;
}

int Terminal::converse(Screen& screen, int child, int master) {
    ChildScreen shown(screen);
    // Keys the program read but did not use were typed ahead for the child; the
    // terminal's answers are not among them.
    await_answers();
    std::string keys = decoder_.take_unread();
    std::string output;
    bool master_open = true;
    int status = 0;
    for (;;) {
        if (shown.take_bells() > 0) beep_ = true;
        present(screen);
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child || (done < 0 && errno == ECHILD)) break;
        // Keys wait in the terminal while the dialogue cannot be seen, as they do for
        // the program's own screens.
        const bool reading =
            guard_->owned() && writer_.shows(screen) && keys.size() < keys_held_at_most;
        const short to_child = keys.empty() ? 0 : POLLOUT;
        pollfd fds[3] = {{guard_->input(), static_cast<short>(reading ? POLLIN : 0), 0},
                         {master_open ? master : -1, static_cast<short>(POLLIN | to_child), 0},
                         {guard_->wake_fd(), POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) continue;  // a signal: its events are taken above
        if (fds[2].revents & POLLIN) guard_->drain_wake();
        if (fds[0].revents & POLLIN) {
            if (!read_some(guard_->input(), keys_held_at_most - keys.size(), keys))
                guard_->hang_up();
        } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            guard_->hang_up();
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            output.clear();
            // Every holder of the child's terminal has closed it: its end is near.
            if (!read_some(master, SIZE_MAX, output)) master_open = false;
            keys += shown.feed(output);
        }
        if (master_open && !keys.empty()) {
            const ssize_t n = ::write(master, keys.data(), keys.size());
            if (n > 0) keys.erase(0, static_cast<std::size_t>(n));
        }
    }
    // What it wrote before it ended.
    output.clear();
    while (master_open && read_some(master, SIZE_MAX, output) && !output.empty()) {
        shown.feed(output);
        output.clear();
    }
    if (shown.take_bells() > 0) beep_ = true;
    return status;
}

}  // namespace console
