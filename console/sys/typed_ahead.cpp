// See typed_ahead.hpp.
#include "sys/typed_ahead.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

namespace console {
namespace {

bool push_input(int fd, char byte) {
    return ::ioctl(fd, TIOCSTI, &byte) == 0;
}

}  // namespace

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
