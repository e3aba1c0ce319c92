// See fat_format.hpp. The path is opened once, without access (O_PATH, so no device
// notices it); every check is made on that descriptor and on the one reopened from it for
// writing, which is the one written. A link swapped meanwhile, or a hard disk named by
// mistake, is therefore never written. mformat never sees the diskette: it writes a
// memory file, which is judged before a byte of it goes onto the diskette.
#include "disk/fat/fat_format.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

#include "disk/disk_error.hpp"
#include "disk/fat/diskette_image.hpp"
#include "disk/fat/fat_commit.hpp"
#include "disk/fat/fat_image_reader.hpp"
#include "disk/fat/fat_lock.hpp"
#include "disk/fat/fat_soundness.hpp"
#include "disk/fat/journal_dir.hpp"
#include "disk/fat/mtools.hpp"
#include "sys/host_paths.hpp"
#include "sys/tool_steps.hpp"
#include "text/cp437.hpp"

namespace console::fat {
namespace {

constexpr std::array<Capacity, 8> table = {{
    {163840, "160", "160 KB"},
    {184320, "180", "180 KB"},
    {327680, "320", "320 KB"},
    {368640, "360", "360 KB"},
    {737280, "720", "720 KB"},
    {1228800, "1200", "1.2 MB"},
    {1474560, "1440", "1.44 MB"},
    {2949120, "2880", "2.88 MB"},
}};
constexpr const Capacity& blank = table[6];  // what a new or empty image becomes

// A torn write leaves each sector old or new, which a journal can roll back.
constexpr std::size_t sector_bytes = 512;

using Bytes = std::vector<std::uint8_t>;

FormatResult verdict(FormatVerdict v, std::string why = {}) {
    FormatResult r;
    r.verdict = v;
    r.why = std::move(why);
    return r;
}

std::string words_of(const DiskError& e) {
    return e.hint().empty() ? describe_disk_error(e.number()) : cp437_to_utf8(e.hint());
}

std::optional<FormatResult> refused_size(std::uint64_t bytes) {
    if (capacity_of(bytes) != nullptr) return std::nullopt;
    FormatResult r =
        verdict(bytes > table.back().bytes ? FormatVerdict::too_large : FormatVerdict::odd_size);
    r.bytes = bytes;
    return r;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_rdev == b.st_rdev;
}

// A block device's size from sysfs, which needs no access to the device itself.
std::optional<std::uint64_t> device_bytes(const struct stat& st) {
    std::ifstream size("/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":" +
                       std::to_string(minor(st.st_rdev)) + "/size");
    std::uint64_t sectors = 0;
    if (!(size >> sectors)) return std::nullopt;
    return sectors * 512;
}

// Read in stretches of this size, into memory used again and again: a whole image read at
// once would cost more in fresh memory than in reading.
constexpr std::size_t stretch_bytes = 64 * 1024;

using Stretches = std::function<bool(std::uint64_t at, std::span<const std::uint8_t> now,
                                     std::span<const std::uint8_t> wanted)>;

// Memory for a stretch of the diskette and of the memory file, made once a format: fresh
// memory costs more than the reading it holds.
struct StretchMemory {
    std::unique_ptr<std::uint8_t[]> diskette =
        std::make_unique_for_overwrite<std::uint8_t[]>(stretch_bytes);
    std::unique_ptr<std::uint8_t[]> made =
        std::make_unique_for_overwrite<std::uint8_t[]>(stretch_bytes);
};

// A file read a stretch at a time, in order, into `memory`. A stretch in a hole of the file
// (where a sparse image, or the memory file, was never written) is zeros, and not read;
// where the holes are is asked once a stretch of data.
class Stretched {
  public:
    Stretched(int fd, std::uint64_t bytes, const std::string& subject, std::uint8_t* memory)
        : fd_(fd), bytes_(bytes), subject_(subject), memory_(memory) {}

    std::span<const std::uint8_t> at(std::uint64_t offset, std::size_t n) {
        const std::span<std::uint8_t> stretch(memory_, n);
        if (!in_hole(offset, n)) {
            read_image_into(fd_, bytes_, offset, stretch, subject_);
            zeros_ = false;
        } else if (!zeros_) {
            std::fill_n(memory_, stretch_bytes, 0);
            zeros_ = true;
        }
        return stretch;
    }

  private:
    static constexpr std::uint64_t never = ~std::uint64_t{0};

    bool in_hole(std::uint64_t offset, std::size_t n) {
        if (fd_ < 0) return true;
        if (offset >= data_to_) find_data(offset);
        return offset + n <= data_from_;
    }

    // The next stretch of data from `offset`. ENXIO: none to the end; any other failure (a
    // file system that cannot tell, a device) is no reason to skip a read.
    void find_data(std::uint64_t offset) {
        const off_t data = ::lseek(fd_, static_cast<off_t>(offset), SEEK_DATA);
        if (data < 0) {
            data_from_ = errno == ENXIO ? never : offset;
            data_to_ = never;
            return;
        }
        data_from_ = static_cast<std::uint64_t>(data);
        const off_t hole = ::lseek(fd_, data, SEEK_HOLE);
        data_to_ = hole < 0 ? never : static_cast<std::uint64_t>(hole);
    }

    int fd_;
    std::uint64_t bytes_;
    const std::string& subject_;
    std::uint8_t* memory_;
    bool zeros_ = false;
    std::uint64_t data_from_ = 0, data_to_ = 0;  // where the next data lies, once asked
};

// Calls `each` with every stretch of the first `length` bytes of the diskette open on `fd`
// (of `bytes`) and the same stretch of the memory file `memory` (-1 for none), until it
// returns false: false then.
bool each_stretch(int fd, std::uint64_t bytes, int memory, std::uint64_t length,
                  const std::string& subject, StretchMemory& into, const Stretches& each) {
    Stretched diskette(fd, bytes, subject, into.diskette.get());
    Stretched made(memory, length, subject, into.made.get());
    for (std::uint64_t at = 0; at < length; at += stretch_bytes) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(stretch_bytes, length - at));
        if (!each(at, diskette.at(at, n), made.at(at, n))) return false;
    }
    return true;
}

bool all_zero(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// What a diskette image of a diskette's size may hold to be formatted: a FAT file system,
// however damaged its files, or nothing at all (as `truncate` or dd from /dev/zero make a
// blank image).
bool may_be_formatted(int fd, std::uint64_t bytes, const std::string& subject,
                      StretchMemory& memory) {
    if (bytes == 0 || parse_boot_sector(read_image_bytes(fd, bytes, 0, boot_bytes, subject)))
        return true;
    return each_stretch(fd, bytes, -1, bytes, subject, memory,
                        [](std::uint64_t, auto now, auto) { return all_zero(now); });
}

// A fresh, empty FAT12 file system of `capacity` as `made` holds it: what mformat wrote is
// taken only so.
bool is_fresh(const Contents& made, const Capacity& capacity) {
    return made.image_bytes == capacity.bytes && made.layout.fat_bits == 12 &&
           made.layout.file_system_bytes == capacity.bytes && made.directories.size() == 1 &&
           std::all_of(made.directories[0].entries.begin(), made.directories[0].entries.end(),
                       [](const Entry& e) { return e.volume_label(); }) &&
           check_soundness(made).empty();
}

class Format {
  public:
    Format(const std::string& path, const DisketteWrites& writes)
        : path_(path), writes_(writes), seam_(writes.seam != nullptr ? writes.seam : &host_) {}

    FormatResult run() {
        // The one found is the one run.
        mformat_ = find_on_path("mformat", search_path());
        if (mformat_.empty()) return verdict(FormatVerdict::no_tool);
        FormatResult result = checked_and_written();
        if (result.verdict != FormatVerdict::formatted) put_blank_back(result);
        return result;
    }

  private:
    FormatResult checked_and_written() {
        if (auto refused = open_checked()) return *refused;
        std::optional<ImageLock> lock;
        try {
            lock.emplace(fd_.get(), path_, writes_.lock, writes_.lock_wait);
        } catch (const DiskError& e) {
            if (e.number() == err::permission_denied) return verdict(FormatVerdict::locked);
            return verdict(FormatVerdict::failed, words_of(e));
        }
        UniqueFd dir;
        try {
            dir = open_state_dir(state_dir_path(writes_.state_dir), path_);
            target_ = {fd_.get(), old_size_, seam_, dir.get(), journal_name(file_), path_};
            settle_journal(target_);
            if (!device_ && !may_be_formatted(fd_.get(), old_size_, path_, stretches_))
                return verdict(FormatVerdict::no_file_system);
        } catch (const DiskError& e) {
            return verdict(FormatVerdict::failed, words_of(e));
        }
        std::string why;
        const auto made = make_in_memory(why);
        if (!made) return verdict(FormatVerdict::not_complete, why);
        return write_onto_diskette(*made);
    }

    std::optional<FormatResult> open_checked() {
        UniqueFd place(::open(path_.c_str(), O_PATH | O_CLOEXEC));
        if (!place) {
            if (errno == ENOENT) return create();
            return verdict(FormatVerdict::failed, std::strerror(errno));
        }
        struct stat st {};
        if (::fstat(place.get(), &st) != 0)
            return verdict(FormatVerdict::failed, std::strerror(errno));
        device_ = S_ISBLK(st.st_mode);
        if (!S_ISREG(st.st_mode) && !device_) return verdict(FormatVerdict::not_a_diskette);
        std::uint64_t bytes = static_cast<std::uint64_t>(st.st_size);
        if (device_) {
            const auto measured = device_bytes(st);
            if (!measured) return verdict(FormatVerdict::size_unknown);
            if (*measured == 0) return verdict(FormatVerdict::no_medium);
            bytes = *measured;
        }
        if (bytes > 0)
            if (auto refused = refused_size(bytes)) return refused;
        capacity_ = bytes == 0 ? &blank : capacity_of(bytes);

        DisketteImage image;
        image.fd = std::move(place);
        image.mode = st.st_mode;
        image.device = device_;
        image.subject = path_;
        try {
            fd_ = open_for_writing(image);
        } catch (const DiskError& e) {
            if (e.number() == err::permission_denied)
                return verdict(FormatVerdict::write_protected);
            if (e.number() == err::disk_not_ready) return verdict(FormatVerdict::no_medium);
            return verdict(FormatVerdict::failed, words_of(e));
        }
        if (::fstat(fd_.get(), &file_) != 0 || !same_file(st, file_) ||
            (!device_ && file_.st_size != st.st_size))
            return verdict(FormatVerdict::changed);
        std::uint64_t now = 0;
        if (device_ && (::ioctl(fd_.get(), BLKGETSIZE64, &now) != 0 || now != capacity_->bytes))
            return verdict(FormatVerdict::changed);
        old_size_ = bytes;
        return std::nullopt;
    }

    // A missing image is made only under a name that says it is one: a drive naming a
    // folder that is not there yet must not become a file.
    std::optional<FormatResult> create() {
        struct stat link {};
        if (::lstat(path_.c_str(), &link) == 0) return verdict(FormatVerdict::dangling_link);
        if (!has_image_suffix(path_)) return verdict(FormatVerdict::not_an_image_name);
        fd_.reset(::open(path_.c_str(),
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666));
        if (!fd_) {
            if (errno == EEXIST) return verdict(FormatVerdict::changed);
            if (errno == EACCES || errno == EPERM || errno == EROFS)
                return verdict(FormatVerdict::write_protected);
            return verdict(FormatVerdict::failed, std::strerror(errno));
        }
        created_ = true;
        if (::fstat(fd_.get(), &file_) != 0)
            return verdict(FormatVerdict::failed, std::strerror(errno));
        capacity_ = &blank;
        return std::nullopt;
    }

    // The new file system, made by mformat in a memory file of the diskette's size, read
    // and found fresh and sound; nothing, with why, otherwise.
    struct Made {
        UniqueFd memory;
        Contents contents;
    };
    std::optional<Made> make_in_memory(std::string& why) const {
        UniqueFd memory(::memfd_create("diskette", MFD_CLOEXEC));
        if (!memory || ::ftruncate(memory.get(), static_cast<off_t>(capacity_->bytes)) != 0) {
            why = std::strerror(errno);
            return std::nullopt;
        }
        const ProgramRun run =
            mtools::run({{mformat_, {"-i", mtools::image, "-f", capacity_->kilobytes, "::"}}},
                        memory.get(), 1 << 20);
        if (!run.ok()) {
            why = run.errors.empty() ? "mformat failed" : run.errors;
            return std::nullopt;
        }
        try {
            Contents contents = read_fat_image(memory.get(), path_);
            if (is_fresh(contents, *capacity_)) return Made{std::move(memory), std::move(contents)};
        } catch (const DiskError&) {
        }
        why = "mformat made no fresh file system of " + std::string(capacity_->name);
        return std::nullopt;
    }

    // What goes onto the diskette: for an image the whole file, for a device its system
    // area; each sector whose bytes change, one write each.
    FormatResult write_onto_diskette(const Made& made) {
        const std::uint64_t area = device_ ? made.contents.layout.data_offset : capacity_->bytes;
        const int memory = made.memory.get();
        try {
            // The journal names the diskette by its size: a blank one is sized first.
            if (!device_ && old_size_ == 0) {
                if (::ftruncate(fd_.get(), static_cast<off_t>(capacity_->bytes)) != 0)
                    return verdict(FormatVerdict::not_complete, std::strerror(errno));
                sized_ = true;
            }
            Change change;
            each_stretch(fd_.get(), capacity_->bytes, memory, area, path_, stretches_,
                         [&](std::uint64_t at, auto now, auto wanted) {
                             // Most stretches change nothing: one comparison says so.
                             if (std::equal(now.begin(), now.end(), wanted.begin())) return true;
                             for (std::size_t i = 0; i < now.size(); i += sector_bytes) {
                                 const auto was = now.subspan(i, sector_bytes);
                                 const auto will = wanted.subspan(i, sector_bytes);
                                 if (std::equal(was.begin(), was.end(), will.begin())) continue;
                                 change.writes.push_back({at + i, Bytes(will.begin(), will.end())});
                                 old_sectors_.push_back({at + i, Bytes(was.begin(), was.end())});
                             }
                             return true;
                         });
            target_.image_bytes = capacity_->bytes;
            ImageBytes now(fd_.get(), capacity_->bytes, path_);
            commit(target_, now, change, [&](ImageBytes&) { return holds(memory, area); });
        } catch (const DiskError& e) {
            // A diskette whose tab the drive shows only when it is written.
            refused_writes_ = e.number() == err::permission_denied && e.hint().empty();
            return verdict(FormatVerdict::not_complete, words_of(e));
        }
        FormatResult done = verdict(FormatVerdict::formatted);
        done.total_bytes = done.free_bytes = made.contents.bytes_free();
        return done;
    }

    // Whether the diskette holds exactly the new bytes of `memory`, where the format writes.
    bool holds(int memory, std::uint64_t area) {
        struct stat st {};
        if (!device_ &&
            (::fstat(fd_.get(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) != area))
            return false;
        return each_stretch(fd_.get(), capacity_->bytes, memory, area, path_, stretches_,
                            [](std::uint64_t, auto now, auto wanted) {
                                return std::equal(now.begin(), now.end(), wanted.begin());
                            });
    }

    // A blank image is left as it was found: a new one removed, if the name is still the
    // one made, an empty one emptied again. Then a format that did not complete says,
    // as read again, whether the diskette is as it was.
    void put_blank_back(FormatResult& result) {
        if (created_) {
            struct stat named {};
            if (::lstat(path_.c_str(), &named) == 0 && same_file(file_, named))
                ::unlink(path_.c_str());
        } else if (sized_) {
            ::ftruncate(fd_.get(), 0);
        }
        if (result.verdict != FormatVerdict::not_complete) return;
        result.unchanged = as_it_was();
        if (result.unchanged && refused_writes_) result = verdict(FormatVerdict::write_protected);
    }

    // Only the sectors the format would change can have been written.
    bool as_it_was() const {
        struct stat st {};
        if (created_) return ::lstat(path_.c_str(), &st) != 0 && errno == ENOENT;
        if (!device_ &&
            (::fstat(fd_.get(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) != old_size_))
            return false;
        if (sized_) return true;
        try {
            for (const SectorWrite& old : old_sectors_)
                if (read_image_bytes(fd_.get(), old_size_, old.offset, old.bytes.size(), path_) !=
                    old.bytes)
                    return false;
        } catch (const DiskError&) {
            return false;
        }
        return true;
    }

    std::string path_;
    const DisketteWrites& writes_;
    HostWrites host_;
    WriteSeam* seam_;
    UniqueFd fd_;
    struct stat file_ {};
    bool device_ = false;
    bool created_ = false;
    bool sized_ = false;           // a blank image given its size for the journal
    bool refused_writes_ = false;  // the diskette refused the writes as write-protected
    const Capacity* capacity_ = nullptr;
    std::uint64_t old_size_ = 0;
    std::vector<SectorWrite> old_sectors_;  // what the sectors the format changes held
    std::string mformat_;
    StretchMemory stretches_;
    Target target_;
};

}  // namespace

std::span<const Capacity> capacities() {
    return table;
}

const Capacity* capacity_of(std::uint64_t bytes) {
    for (const Capacity& c : table)
        if (c.bytes == bytes) return &c;
    return nullptr;
}

bool formatted_as_diskette(const Drive& drive) {
    struct stat st {};
    return drive.kind == DriveKind::diskette ||
           (::stat(drive.path.c_str(), &st) != 0 && errno == ENOENT);
}

std::optional<FormatResult> size_refused(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return std::nullopt;
    return refused_size(static_cast<std::uint64_t>(st.st_size));
}

FormatResult format_diskette(const std::string& path, const DisketteWrites& writes) {
    return Format(path, writes).run();
}

}  // namespace console::fat
