// The yardstick for start-up time: the least a full-screen program must do to show a
// frame. It takes the terminal into raw mode, writes one frame prepared beforehand
// (argv[1], the bytes a measured program sent for its first frame) in one write, and
// waits for a key, so the time to its frame is process start plus one write.
#include <errno.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    struct termios saved;
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return 2;
    struct termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);

    const char* frame = argv[1];
    size_t left = strlen(frame);
    while (left > 0) {
        const ssize_t n = write(STDOUT_FILENO, frame, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        frame += n;
        left -= (size_t)n;
    }

    char key;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return 0;
}
