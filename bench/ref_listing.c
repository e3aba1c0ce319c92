// The reference for listing a directory: what showing the last screen of a listing
// costs at least. It reads the directory (argv[1]) with getdents64 into a large buffer,
// keeps the count, the widest name and, in a bounded heap, the entries that can still be
// on a 25-row screen, and prints those rows of an 80-column listing in the programs'
// order (A-Z folded, then by byte value) and layout, with the summary, in one write.
// It says on standard error how long that took from its start, so that the figure, like
// the programs' (a key to the screen), leaves out starting a process.
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

enum {
    usable = 79,  // an 80-column row, never reaching the last column
    gap = 2,
    listing_rows = 24,
    most_per_row = (usable + gap) / (1 + gap),
    capacity = listing_rows * most_per_row,
    name_room = 256,
};

struct entry {
    char name[name_room];
    unsigned char length;
    unsigned char directory;
};

static int fold(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

static int order(const struct entry* a, const struct entry* b) {
    const int common = a->length < b->length ? a->length : b->length;
    for (int i = 0; i < common; ++i) {
        const int x = fold((unsigned char)a->name[i]);
        const int y = fold((unsigned char)b->name[i]);
        if (x != y) return x - y;
    }
    if (a->length != b->length) return a->length - b->length;
    const int bytes = memcmp(a->name, b->name, (size_t)common);
    return bytes != 0 ? bytes : a->directory - b->directory;
}

static int order_for_qsort(const void* a, const void* b) {
    return order(a, b);
}

static struct entry heap[capacity];
static int kept;

// A min-heap on the order: heap[0] is the first of those kept.
static void sift_down(int i) {
    for (;;) {
        int least = i;
        const int l = 2 * i + 1, r = l + 1;
        if (l < kept && order(&heap[l], &heap[least]) < 0) least = l;
        if (r < kept && order(&heap[r], &heap[least]) < 0) least = r;
        if (least == i) return;
        struct entry t = heap[i];
        heap[i] = heap[least];
        heap[least] = t;
        i = least;
    }
}

static void sift_up(int i) {
    while (i > 0 && order(&heap[i], &heap[(i - 1) / 2]) < 0) {
        struct entry t = heap[i];
        heap[i] = heap[(i - 1) / 2];
        heap[(i - 1) / 2] = t;
        i = (i - 1) / 2;
    }
}

static double seconds_now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    const double start = seconds_now();
    if (argc < 2) return 2;
    const int fd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 2;
    static char buffer[1 << 16];
    long count = 0;
    int widest = 1;
    struct entry probe;
    for (;;) {
        const ssize_t n = getdents64(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const struct dirent64* d = (const struct dirent64*)(buffer + at);
            at += d->d_reclen;
            if (d->d_name[0] == '.') continue;
            const size_t length = strlen(d->d_name);
            int directory = d->d_type == DT_DIR;
            if (d->d_type == DT_UNKNOWN) {
                struct stat st;
                directory =
                    fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            }
            ++count;
            if ((int)length + directory > widest) widest = (int)length + directory;
            memcpy(probe.name, d->d_name, length);
            probe.length = (unsigned char)length;
            probe.directory = (unsigned char)directory;
            if (kept < capacity) {
                heap[kept++] = probe;
                sift_up(kept - 1);
            } else if (order(&heap[0], &probe) < 0) {
                heap[0] = probe;
                sift_down(0);
            }
        }
    }
    if (count == 0) return 1;
    if (widest > usable) widest = usable;
    const int per_row = (usable + gap) / (widest + gap) > 0 ? (usable + gap) / (widest + gap) : 1;
    const long all_rows = (count + per_row - 1) / per_row;
    const long rows = all_rows < listing_rows ? all_rows : listing_rows;
    const long shown = count - (all_rows - rows) * per_row;
    qsort(heap, (size_t)kept, sizeof heap[0], order_for_qsort);

    static char out[listing_rows * (usable + 2) + 128];
    size_t used = 0;
    int in_row = 0;
    for (long i = kept - shown; i < kept; ++i) {
        char name[name_room + 1];
        int length = heap[i].length;
        memcpy(name, heap[i].name, (size_t)length);
        if (heap[i].directory) name[length++] = '\\';
        if (length > widest) {
            length = widest;
            name[length - 1] = '>';
        }
        if (in_row > 0) used += (size_t)sprintf(out + used, "%*s", gap, "");
        memcpy(out + used, name, (size_t)length);
        used += (size_t)length;
        if (++in_row < per_row && i + 1 < kept) {
            used += (size_t)sprintf(out + used, "%*s", widest - length, "");
            continue;
        }
        out[used++] = '\n';
        in_row = 0;
    }
    struct statvfs vfs;
    const unsigned long long free_bytes =
        fstatvfs(fd, &vfs) == 0 ? (unsigned long long)vfs.f_bavail * vfs.f_frsize : 0;
    used += (size_t)sprintf(out + used, "%ld File(s)  %llu bytes free\n", count, free_bytes);
    const int written = write(STDOUT_FILENO, out, used) == (ssize_t)used;
    fprintf(stderr, "took %.6f s\n", seconds_now() - start);
    return written ? 0 : 1;
}
