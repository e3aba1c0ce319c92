// See fat_commit.hpp. The journal is the commit's record: while it is there the change is
// not made, so every failure before its removal, and a failed sync of its folder after,
// rolls the diskette back (writing the journal again first where it had gone already).
// The program's ending signals wait meanwhile.
#include "disk/fat/fat_commit.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "disk/disk_error.hpp"
#include "disk/fat/fat_image_reader.hpp"
#include "disk/fat/fat_layout.hpp"
#include "disk/fat/fat_soundness.hpp"
#include "disk/host_errors.hpp"

namespace console::fat {
namespace {

// A journal holds at most a whole diskette's old bytes and a little more.
constexpr std::uint64_t most_journal_bytes = 2 * max_image_bytes;

DiskError kept_journal(const Target& t, const char* why) {
    return DiskError(err::disk_media, t.subject,
                     std::string("A journal ") + why + ": " + t.journal_name);
}

// The journal's bytes; nothing when there is none. One that is not a plain file of the
// user's own, or larger than any, is kept and refused: it cannot be trusted.
std::optional<std::vector<std::uint8_t>> read_journal(int dir_fd, const std::string& name,
                                                      const std::string& subject) {
    const UniqueFd fd(
        ::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) return std::nullopt;
        throw DiskError(err::disk_media, subject, "A journal that cannot be read: " + name);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        static_cast<std::uint64_t>(st.st_size) > most_journal_bytes)
        throw DiskError(err::disk_media, subject, "A journal that cannot be trusted: " + name);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) raise_host_error(errno, subject);
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

// The signals that end or stop the program wait while a change or a roll back is being
// written, so that one begun is finished first, as the diskette system finished it; the
// journal is for what cannot wait (SIGKILL, a crash, the power).
class SignalsWait {
  public:
    SignalsWait() {
        sigset_t held;
        ::sigemptyset(&held);
        for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP})
            ::sigaddset(&held, s);
        ::sigprocmask(SIG_BLOCK, &held, &before_);
    }
    ~SignalsWait() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
    SignalsWait(const SignalsWait&) = delete;
    SignalsWait& operator=(const SignalsWait&) = delete;

  private:
    sigset_t before_;
};

// Writes `writes`, stretches that follow each other on the diskette in one call.
int write_stretches(const Target& t, const std::vector<SectorWrite>& writes) {
    for (std::size_t i = 0; i < writes.size();) {
        std::vector<std::uint8_t> run = writes[i].bytes;
        std::size_t next = i + 1;
        while (next < writes.size() && writes[next].offset == writes[i].offset + run.size()) {
            run.insert(run.end(), writes[next].bytes.begin(), writes[next].bytes.end());
            ++next;
        }
        if (const int e = t.seam->write_diskette(t.fd, run, writes[i].offset)) return e;
        i = next;
    }
    return t.seam->sync_diskette(t.fd);
}

// Whether the diskette open on `fd` is as a change cut short before its first write leaves
// it: sound, as every erase and rename found it, or blank (a format gives a blank image its
// size before its journal). A journal without a valid checksum was cut short so only where
// nothing changed it since; on any other diskette it may be a damaged record of a change
// written in part, and is kept.
bool as_before_any_write(int fd, std::uint64_t image_bytes, const std::string& subject) {
    try {
        ImageBytes now(fd, image_bytes, subject);
        return check_soundness(read_fat_image(now)).empty();
    } catch (const DiskError&) {
    }
    try {
        const auto bytes = read_image_bytes(fd, image_bytes, 0, image_bytes, subject);
        return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
    } catch (const DiskError&) {
        return false;
    }
}

std::vector<SectorWrite> old_bytes_of(const Journal& j) {
    std::vector<SectorWrite> writes;
    for (const auto& w : j.written)
        writes.push_back({w.offset, w.old_bytes});
    return writes;
}

// What the journal of `change` and the check after it read: the boot sector, the sectors
// it writes and those it keeps.
std::vector<Stretch> stretches_of(const Change& change) {
    std::vector<Stretch> all = change.kept;
    all.push_back({0, boot_bytes});
    for (const SectorWrite& w : change.writes)
        all.push_back({w.offset, static_cast<std::uint32_t>(w.bytes.size())});
    return all;
}

// The journal of `change`, from what the look `now` read under the lock.
Journal journal_for(const Target& t, ImageBytes& now, const Change& change) {
    now.read_ahead(stretches_of(change));
    const auto copy = [&](std::uint64_t offset, std::uint64_t length) {
        const auto bytes = now.at(offset, length);
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    };
    Journal j;
    j.image_bytes = t.image_bytes;
    j.boot = copy(0, boot_bytes);
    j.written.reserve(change.writes.size());
    for (const SectorWrite& w : change.writes)
        j.written.push_back({w.offset, copy(w.offset, w.bytes.size()), journal_hash(w.bytes)});
    j.kept.reserve(change.kept.size());
    for (const Stretch& k : change.kept)
        j.kept.push_back({k.offset, k.length, journal_hash(now.at(k.offset, k.length))});
    return j;
}

// Whether the look `after` finds every sector `change` wrote holding its new bytes, and every
// one it keeps, and the boot sector unless written, holding what the look `now` found there
// before: compared byte for byte, for both are at hand.
bool written_as_planned(const Change& change, ImageBytes& now, ImageBytes& after) {
    after.read_ahead(stretches_of(change));
    const auto same = [&](std::uint64_t offset, std::uint64_t length) {
        const auto was = now.at(offset, length);
        const auto is = after.at(offset, length);
        return std::equal(was.begin(), was.end(), is.begin(), is.end());
    };
    bool boot_written = false;
    for (const SectorWrite& w : change.writes) {
        const auto is = after.at(w.offset, w.bytes.size());
        if (!std::equal(is.begin(), is.end(), w.bytes.begin(), w.bytes.end())) return false;
        boot_written = boot_written || w.offset == 0;
    }
    return (boot_written || same(0, boot_bytes)) &&
           std::all_of(change.kept.begin(), change.kept.end(),
                       [&](const Stretch& k) { return same(k.offset, k.length); });
}

class Committing {
  public:
    Committing(const Target& t, const Journal& j)
        : t_(t), journal_(j), encoded_(encode_journal(j)) {}

    // The journal written whole, synced, its folder synced: 0, or the errno of the call
    // that failed, with what it had written of the journal removed again.
    int write_journal() {
        UniqueFd file;
        if (const int e = t_.seam->create_journal(t_.journal_dir, t_.journal_name, file)) {
            if (e == EEXIST) throw kept_journal(t_, "of another change is kept");
            return e;
        }
        there_ = true;
        int e = t_.seam->write_journal(file.get(), encoded_.body);
        // The checksum goes last: a journal cut short anywhere before it is one no sector
        // was written for.
        if (e == 0) e = t_.seam->write_journal(file.get(), encoded_.checksum);
        if (e == 0) e = t_.seam->sync_journal(file.get());
        file.reset();
        if (e == 0) e = t_.seam->sync_journal_dir(t_.journal_dir);
        if (e != 0 && t_.seam->remove_journal(t_.journal_dir, t_.journal_name) == 0) there_ = false;
        return e;
    }

    void journal_gone() { there_ = false; }

    // Rolls the diskette back and raises `number`; 72 with the journal kept where that fails.
    // A diskette that took none of the writes (one whose write-protect tab shows only when
    // it is written) needs no roll back, which it would refuse too.
    [[noreturn]] void undo(int number) {
        if (!holds_old_bytes()) {
            if (!there_ && write_journal() != 0) throw DiskError(err::disk_media, t_.subject);
            if (write_stretches(t_, old_bytes_of(journal_)) != 0)
                throw kept_journal(t_, "of a change that could not be undone is kept");
        }
        // A journal left here finds every sector holding its old bytes, and goes.
        if (there_ && t_.seam->remove_journal(t_.journal_dir, t_.journal_name) == 0)
            t_.seam->sync_journal_dir(t_.journal_dir);
        throw DiskError(number, t_.subject);
    }

  private:
    bool holds_old_bytes() const {
        try {
            ImageBytes now(t_.fd, t_.image_bytes, t_.subject);
            return match_journal(journal_, now) == JournalMatch::old_bytes;
        } catch (const DiskError&) {
            return false;
        }
    }

    const Target& t_;
    const Journal& journal_;
    const EncodedJournal encoded_;
    bool there_ = false;
};

}  // namespace

void commit(const Target& t, ImageBytes& now, const Change& change,
            const std::function<bool(ImageBytes& after)>& holds_the_change) {
    if (change.writes.empty()) return;
    const SignalsWait wait;
    const Journal journal = journal_for(t, now, change);
    Committing c(t, journal);
    // Where the journal cannot be written, the user's own disk is at fault, not the diskette.
    if (const int e = c.write_journal())
        throw DiskError(disk_error_for_errno(e), t.subject,
                        "The journal could not be written: " + t.journal_name);
    if (const int e = write_stretches(t, change.writes)) c.undo(disk_error_for_errno(e));
    bool holds = false;
    try {
        ImageBytes after(t.fd, t.image_bytes, t.subject);
        holds = written_as_planned(change, now, after) && holds_the_change(after);
    } catch (const DiskError&) {
        holds = false;
    }
    if (!holds) c.undo(err::disk_media);
    if (const int e = t.seam->remove_journal(t.journal_dir, t.journal_name))
        c.undo(disk_error_for_errno(e));
    c.journal_gone();
    if (const int e = t.seam->sync_journal_dir(t.journal_dir)) c.undo(disk_error_for_errno(e));
}

Settled settle_journal(const Target& t) {
    const auto bytes = read_journal(t.journal_dir, t.journal_name, t.subject);
    if (!bytes) return Settled::none;
    const auto journal = decode_journal(*bytes);
    if (!journal && journal_of_another_version(*bytes))
        throw kept_journal(t, "written by another version of the program is kept");
    if (!journal && !as_before_any_write(t.fd, t.image_bytes, t.subject))
        throw kept_journal(t, "that cannot be read is kept, for the diskette is not sound");
    const SignalsWait wait;
    Settled done = Settled::cut_short;
    if (journal) {
        ImageBytes now(t.fd, t.image_bytes, t.subject);
        switch (match_journal(*journal, now)) {
            case JournalMatch::other_diskette:
                return Settled::other_diskette;
            case JournalMatch::neither:
                throw kept_journal(t, "of a change whose sectors hold other bytes is kept");
            case JournalMatch::old_bytes:
            case JournalMatch::new_bytes:
            case JournalMatch::mixed:
                if (write_stretches(t, old_bytes_of(*journal)) != 0)
                    throw kept_journal(t, "of a change that could not be undone is kept");
                done = Settled::rolled_back;
                break;
        }
    }
    int e = t.seam->remove_journal(t.journal_dir, t.journal_name);
    if (e == 0) e = t.seam->sync_journal_dir(t.journal_dir);
    if (e != 0) raise_host_error(e, t.subject);
    return done;
}

JournalLook look_at_journal(int dir_fd, const std::string& name, int fd, std::uint64_t image_bytes,
                            const std::string& subject) {
    JournalLook look;
    try {
        const auto bytes = read_journal(dir_fd, name, subject);
        if (!bytes) return look;
        const auto journal = decode_journal(*bytes);
        if (!journal) {
            if (journal_of_another_version(*bytes))
                look.foreign = true;
            else if (as_before_any_write(fd, image_bytes, subject))
                look.would_be = Settled::cut_short;
            else
                look.unreadable = true;
            return look;
        }
        ImageBytes now(fd, image_bytes, subject);
        switch (match_journal(*journal, now)) {
            case JournalMatch::other_diskette:
                look.would_be = Settled::other_diskette;
                break;
            case JournalMatch::neither:
                look.mismatch = true;
                break;
            default:
                look.would_be = Settled::rolled_back;
        }
    } catch (const DiskError&) {
        look.mismatch = true;
    }
    return look;
}

}  // namespace console::fat
