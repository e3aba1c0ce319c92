// See stop_here.hpp.
#include "sys/stop_here.hpp"

#include <signal.h>

namespace console {

void stop_here() {
    struct sigaction mine {};
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigaction(SIGTSTP, &fallback, &mine);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    ::raise(SIGTSTP);
    ::sigprocmask(SIG_BLOCK, &stop, nullptr);
    ::sigaction(SIGTSTP, &mine, nullptr);
}

}  // namespace console
