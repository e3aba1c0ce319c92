// Times start-up as a user meets it: from fork to the read that brings the last byte of
// a program's first frame off its pseudo-terminal. Small and in C, so that its own fork
// and reading weigh as little as they can on either side of a comparison.
//
//   start_timer BATCHES RUNS SEED -- LABEL BYTES PROGRAM [ARG...] [-- LABEL BYTES ...]
//
// Each program is started once untimed (the caches warmed, a package directory made),
// then in every batch RUNS times, all the programs' runs shuffled together, so a busy
// moment of the machine falls on each alike. One line per timed run on standard
// output: "BATCH LABEL NANOSECONDS". The terminal is 80x25 and answers nothing; BYTES
// is how much the program writes before it waits for a key.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

struct program {
    const char* label;
    long bytes;
    char** argv;
};

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static int fail(const char* what, const char* label) {
    fprintf(stderr, "start_timer: %s: %s: %s\n", label, what, errno ? strerror(errno) : "");
    return -1;
}

// One start; its time in nanoseconds, or -1 (said on standard error).
static long long one_start(const struct program* p) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return fail("no pseudo-terminal", p->label);
    const char* name = ptsname(master);
    const int slave = name ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (slave < 0) {
        close(master);
        return fail("no pseudo-terminal", p->label);
    }
    struct winsize size = {.ws_row = 25, .ws_col = 80};
    ioctl(master, TIOCSWINSZ, &size);

    const long long start = now_ns();
    const pid_t pid = fork();
    if (pid == 0) {
        if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) < 0) _exit(126);
        if (dup2(slave, 0) < 0 || dup2(slave, 1) < 0 || dup2(slave, 2) < 0) _exit(126);
        execv(p->argv[0], p->argv);
        _exit(127);
    }
    close(slave);
    long long took = -1;
    if (pid < 0) {
        fail("fork", p->label);
    } else {
        long got = 0;
        char buffer[8192];
        for (;;) {
            struct pollfd wait = {.fd = master, .events = POLLIN};
            if (poll(&wait, 1, 5000) <= 0) {
                errno = 0;
                fail("no full frame within 5 s", p->label);
                break;
            }
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) {
                if (n < 0 && errno == EINTR) continue;
                errno = 0;
                fail("ended before its full frame", p->label);
                break;
            }
            got += n;
            if (got >= p->bytes) {
                took = now_ns() - start;
                break;
            }
        }
        kill(pid, SIGKILL);
        while (waitpid(pid, NULL, 0) < 0 && errno == EINTR) {
        }
    }
    close(master);
    return took;
}

// xorshift64*: a fixed sequence for a seed, so an order can be run again.
static unsigned long long next_random(unsigned long long* state) {
    *state ^= *state >> 12;
    *state ^= *state << 25;
    *state ^= *state >> 27;
    return *state * 2685821657736338717ULL;
}

int main(int argc, char** argv) {
    if (argc < 5 || strcmp(argv[4], "--") != 0) {
        fputs("usage: start_timer BATCHES RUNS SEED -- LABEL BYTES PROGRAM [ARG...] [-- ...]\n",
              stderr);
        return 2;
    }
    const int batches = atoi(argv[1]);
    const int runs = atoi(argv[2]);
    const unsigned long long seed = strtoull(argv[3], NULL, 10);
    struct program programs[32];
    int count = 0;
    for (int i = 4; i < argc && count < 32;) {
        // argv[i] is "--": the label, the bytes and the program follow.
        if (i + 3 >= argc) return 2;
        programs[count].label = argv[i + 1];
        programs[count].bytes = atol(argv[i + 2]);
        programs[count].argv = argv + i + 3;
        int end = i + 3;
        while (end < argc && strcmp(argv[end], "--") != 0)
            ++end;
        argv[end < argc ? end : argc] = NULL;  // ends this program's argv
        ++count;
        i = end;
    }
    if (batches < 1 || runs < 1 || count == 0) return 2;

    for (int p = 0; p < count; ++p)
        if (one_start(&programs[p]) < 0) return 1;
    const int total = runs * count;
    int* order = malloc(sizeof(int) * (size_t)total);
    if (!order) return 1;
    for (int batch = 1; batch <= batches; ++batch) {
        unsigned long long state = seed * 1000003ULL + (unsigned long long)batch;
        if (state == 0) state = 1;
        for (int i = 0; i < total; ++i)
            order[i] = i % count;
        for (int i = total - 1; i > 0; --i) {
            const int j = (int)(next_random(&state) % (unsigned long long)(i + 1));
            const int swap = order[i];
            order[i] = order[j];
            order[j] = swap;
        }
        for (int i = 0; i < total; ++i) {
            const long long took = one_start(&programs[order[i]]);
            if (took < 0) return 1;
            printf("%d %s %lld\n", batch, programs[order[i]].label, took);
        }
    }
    free(order);
    return 0;
}
