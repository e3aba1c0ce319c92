// See child.hpp.
#include "terminal/child.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace console {
namespace {

bool push_input(int fd, char byte) {
    return ::ioctl(fd, TIOCSTI, &byte) == 0;
}

}  // namespace

std::string program_directory() {
    std::vector<char> buffer(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    std::string path(buffer.data(), static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::vector<std::string> child_environment(const std::string& first_on_path) {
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
    env.push_back("PATH=" + (first_on_path.empty() ? path : first_on_path + ":" + path));
    return env;
}

int spawn_shell(const std::string& utf8_line, const std::vector<std::string>& env, pid_t& child) {
    std::vector<std::string> strings = env;
    std::vector<char*> envp;
    for (auto& e : strings)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string shell = "/bin/sh";
    std::string dash_c = "-c";
    std::string line = utf8_line;
    char* argv[] = {shell.data(), dash_c.data(), line.data(), nullptr};

    // A process group of its own, put in front of the terminal, so that a Ctrl+C typed
    // into its dialogue reaches it alone and nothing of it outlives this program.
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
    const int failure = ::posix_spawn(&child, shell.c_str(), nullptr, &attr, argv, envp.data());
    posix_spawnattr_destroy(&attr);
    return failure;
}

int wait_for_child(TerminalGuard& guard, pid_t child) {
    guard.front_to(child);
    int status = 0;
    for (;;) {
        if (::waitpid(child, &status, WUNTRACED) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (!WIFSTOPPED(status)) break;
        // Stopped only for reading before it was put in front, it simply goes on.
        if (WSTOPSIG(status) == SIGTSTP) {
            guard.front_to_self(false);
            ::raise(SIGTSTP);
        }
        guard.front_to(child);
        ::kill(-child, SIGCONT);
    }
    guard.front_to_self(true);
    return status;
}

void give_back_unread(int fd, std::string_view unread) {
    if (unread.empty()) return;
    // Pushed input joins the end of the queue, so what already waits there is taken out
    // and put back behind.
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

}  // namespace console
