// See fat_image.hpp. The tools run without a shell, in the same isolated environment
// the disk services give them.
#include "fat_image.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "sys/tool_steps.hpp"

namespace testing_support {
namespace {

// Search path and environment are fixed here, so results don't hang on the user's settings:
// MTOOLSRC names an empty file, and the code page for short names is 437. A failed run is
// returned, not thrown; callers that can't go on pass it to must().
console::ProgramRun tool(const std::string& program, const std::vector<std::string>& args) {
    console::ProgramRequest request;
    request.steps = {{program, args}};
    request.search_path = "/usr/sbin:/sbin:/usr/bin:/bin";
    request.env = {"PATH=/usr/sbin:/sbin:/usr/bin:/bin", "HOME=/dev/null", "MTOOLSRC=/dev/null",
                   "LC_ALL=C.UTF-8", "DEFAULT_CODEPAGE=437"};
    return console::run_tool_steps(request);
}

void must(const console::ProgramRun& run, const std::string& what) {
    if (!run.ok())
        throw std::runtime_error(what + " failed (status " + std::to_string(run.status) +
                                 ", errno " + std::to_string(run.start_errno) + "): " + run.errors);
}

}  // namespace

FatImage::FatImage(std::filesystem::path path, int kilobytes)
    : FatImage(std::move(path), {}, static_cast<unsigned>(kilobytes)) {}

FatImage::FatImage(std::filesystem::path path, const std::vector<std::string>& options,
                   unsigned kilobytes)
    : path_(std::move(path)) {
    std::vector<std::string> args = options;
    // With -C mkfs.fat creates the image file itself, and the last argument is its size in units
    // of 1024 bytes, so 1440 gives 1474560 bytes.
    args.insert(args.end(), {"-C", str(), std::to_string(kilobytes)});
    must(tool("mkfs.fat", args), "mkfs.fat");
}

FatImage FatImage::existing(std::filesystem::path path) {
    return FatImage(std::move(path), AsItIs{});
}

void FatImage::put(const std::string& name, const std::string& content) const {
    const std::string source = str() + ".put";
    {
        FILE* f = std::fopen(source.c_str(), "wb");
        if (f == nullptr) throw std::runtime_error("cannot write " + source);
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    const auto run = tool("mcopy", {"-i", str(), source, "::/" + name});
    // The temporary file goes before the result is checked, so a failed copy that throws leaves
    // none behind.
    std::remove(source.c_str());
    must(run, "mcopy " + name);
}

// All files go in one mcopy run. `into` is a path from the root directory; when it is empty the
// files land in the root itself.
void FatImage::put_all(const std::filesystem::path& dir, const std::vector<std::string>& names,
                       const std::string& into) const {
    std::vector<std::string> args = {"-i", str()};
    for (const auto& name : names)
        args.push_back((dir / name).string());
    args.push_back("::/" + into);
    must(tool("mcopy", args), "mcopy");
}

void FatImage::mkdir(const std::string& name) const {
    must(tool("mmd", {"-i", str(), "::/" + name}), "mmd " + name);
}

// `flag` is in mattrib's own form, such as +r to set read-only or -r to clear it.
void FatImage::attrib(const std::string& name, const std::string& flag) const {
    must(tool("mattrib", {"-i", str(), flag, "::/" + name}), "mattrib " + name);
}

// Lists the whole tree, hidden files included, as paths without the leading "::/". When mdir fails
// the set is empty, the same as for an image with no files.
std::set<std::string> FatImage::names() const {
    const auto run = tool("mdir", {"-/", "-a", "-b", "-i", str(), "::/"});
    std::set<std::string> names;
    if (!run.ok()) return names;
    std::size_t at = 0;
    while (at < run.output.size()) {
        const std::size_t end = run.output.find('\n', at);
        std::string line = run.output.substr(at, end - at);
        // A last line without a newline moves `at` to the end of the output, which ends the loop.
        at = end == std::string::npos ? run.output.size() : end + 1;
        if (line.starts_with("::/")) names.insert(line.substr(3));
    }
    return names;
}

std::string FatImage::read(const std::string& name) const {
    // mtools takes a name as a pattern; a backslash makes a character plain.
    std::string plain;
    for (char c : name) {
        if (c == '[' || c == ']' || c == '*' || c == '?') plain += '\\';
        plain += c;
    }
    const auto run = tool("mtype", {"-i", str(), "::/" + plain});
    return run.ok() ? run.output : "<missing>";
}

// mdir prints the number in groups, so the digits are gathered from the start of that line up to
// the words: "1 457 664 bytes free" gives 1457664. Without such a line the result is 0.
unsigned long long FatImage::bytes_free() const {
    const auto run = tool("mdir", {"-i", str(), "::/"});
    const auto end = run.output.find(" bytes free");
    if (end == std::string::npos) return 0;
    auto start = run.output.rfind('\n', end);
    std::string digits;
    for (auto i = start == std::string::npos ? 0 : start; i < end; ++i)
        if (run.output[i] >= '0' && run.output[i] <= '9') digits += run.output[i];
    return std::stoull(digits);
}

// `report` is filled whatever the outcome, so a failing test can show it. With -n the tool only
// checks and doesn't change the image.
bool FatImage::clean(std::string& report) const {
    const auto run = tool("fsck.fat", {"-n", str()});
    report = run.output + run.errors;
    if (!run.ok()) return false;
    // With -n some findings (long name fragments, a wrong checksum) leave the status 0:
    // clean is the banner and the summary alone.
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
        if (!line.starts_with("fsck.fat ") && line.find(" files, ") == std::string::npos)
            return false;
    return true;
}

std::string FatImage::bytes() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void FatImage::write(std::uint64_t offset, const std::string& bytes) const {
    // Opening for both reading and writing keeps the rest of the image; opening for output alone
    // would truncate it.
    std::fstream f(path_, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot patch " + str());
}

// Reads `width` bytes, at most 4, lowest first: 40 0B in hex gives 0x0B40, which is 2880. Reading
// past the end sets the stream's fail state, which the check after the loop turns into an
// exception.
std::uint32_t FatImage::read_le(std::uint64_t offset, int width) const {
    std::ifstream in(path_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(in.get())) << (8 * i);
    if (!in) throw std::runtime_error("cannot read " + str());
    return value;
}

void FatImage::write_le(std::uint64_t offset, std::uint32_t value, int width) const {
    std::string bytes;
    for (int i = 0; i < width; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    write(offset, bytes);
}

// Works out the layout from the boot sector. A 1440 KB diskette with 512-byte sectors, 1 reserved
// sector, 2 FATs of 9 sectors and 224 root entries has its FAT at 512, root directory at 9728 and
// data at 16896.
FatImage::Parts FatImage::parts() const {
    Parts p;
    const std::uint64_t sector = read_le(11, 2);
    std::uint64_t total = read_le(19, 2);
    // The 16-bit sector count is 0 when the total is held in the 32-bit field instead.
    if (total == 0) total = read_le(32, 4);
    p.fat_offset = read_le(14, 2) * sector;
    p.fat_count = read_le(16, 1);
    p.fat_bytes = read_le(22, 2) * sector;
    p.root_offset = p.fat_offset + p.fat_count * p.fat_bytes;
    p.root_bytes = read_le(17, 2) * 32;
    // The root directory is rounded up to whole sectors, because data starts on a sector boundary.
    p.data_offset = p.root_offset + (p.root_bytes + sector - 1) / sector * sector;
    p.cluster_bytes = read_le(13, 1) * sector;
    const std::uint64_t clusters = (total * sector - p.data_offset) / p.cluster_bytes;
    // The number of clusters alone decides the FAT width. With one sector to a cluster, the 1440
    // KB layout has (1474560 - 16896) / 512 = 2847 clusters, so 12 bits.
    p.fat_bits = clusters < 4085 ? 12 : 16;
    return p;
}

// Returns the byte offset in the image of a 32-byte directory record. `stored` is the 11-byte name
// as on disk, padded with spaces and without a dot, such as "README  TXT". Cluster 0 stands for
// the root directory; for another directory only the one cluster given is searched. Data clusters
// are numbered from 2, hence the subtraction.
std::uint64_t FatImage::record(const std::string& stored, std::uint32_t dir_cluster) const {
    const Parts p = parts();
    const std::uint64_t start =
        dir_cluster == 0 ? p.root_offset : p.data_offset + (dir_cluster - 2) * p.cluster_bytes;
    const std::uint64_t length = dir_cluster == 0 ? p.root_bytes : p.cluster_bytes;
    const std::string all = bytes();
    // Attribute 0x0F marks a piece of a long name, whose bytes could match by chance, so it is
    // passed over.
    for (std::uint64_t at = start; at + 32 <= start + length; at += 32)
        if (all.compare(at, 11, stored) == 0 && static_cast<unsigned char>(all[at + 11]) != 0x0F)
            return at;
    throw std::runtime_error("no record " + stored + " in " + str());
}

std::uint32_t FatImage::start_cluster(const std::string& stored, std::uint32_t dir_cluster) const {
    return read_le(record(stored, dir_cluster) + 26, 2);
}

// Reads the first FAT copy. Two 12-bit entries share three bytes, so entry n starts at byte n * 3
// / 2: entry 2 is the low 12 bits of the pair at byte 3, entry 3 the high 12 bits of the pair at
// byte 4.
std::uint32_t FatImage::fat_entry(std::uint32_t n) const {
    const Parts p = parts();
    if (p.fat_bits == 16) return read_le(p.fat_offset + n * 2, 2);
    const std::uint32_t pair = read_le(p.fat_offset + n * 3 / 2, 2);
    return (n & 1) ? pair >> 4 : pair & 0xFFF;
}

// Follows the chain until an entry holds an end mark, and returns `first` itself when the chain is
// one cluster long. The chain must be intact: one that loops would never end.
std::uint32_t FatImage::last_cluster(std::uint32_t first) const {
    const std::uint32_t end = parts().fat_bits == 16 ? 0xFFF8 : 0xFF8;
    std::uint32_t n = first;
    for (std::uint32_t next = fat_entry(n); next < end; next = fat_entry(n))
        n = next;
    return n;
}

// A negative `copy` changes every FAT; otherwise only that one, counted from 0, which leaves the
// copies different.
void FatImage::set_fat_entry(std::uint32_t n, std::uint32_t value, int copy) const {
    const Parts p = parts();
    for (unsigned c = 0; c < p.fat_count; ++c) {
        if (copy >= 0 && c != static_cast<unsigned>(copy)) continue;
        const std::uint64_t base = p.fat_offset + c * p.fat_bytes;
        if (p.fat_bits == 16) {
            write_le(base + n * 2, value, 2);
            continue;
        }
        const std::uint64_t at = base + n * 3 / 2;
        std::uint32_t pair = read_le(at, 2);
        // The four bits that belong to the neighbouring entry are kept. Setting entry 3 to 0xABC
        // where the pair is 0x1235 gives 0xABC5.
        pair = (n & 1) ? (pair & 0x000F) | (value << 4) : (pair & 0xF000) | (value & 0xFFF);
        write_le(at, pair, 2);
    }
}

// Changes long names in the root directory only. The short names stay, and so do the checksums in
// the long name records, since those are taken from the short name.
void FatImage::replace_in_long_names(char16_t from, char16_t to) const {
    // Offsets of the 13 UTF-16 units in a long name record; the gaps hold its attribute, type,
    // checksum and cluster fields.
    static constexpr int units[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    const Parts p = parts();
    std::string all = bytes();
    for (std::uint64_t at = p.root_offset; at + 32 <= p.root_offset + p.root_bytes; at += 32) {
        if (static_cast<unsigned char>(all[at + 11]) != 0x0F) continue;
        for (int u : units) {
            const auto lo = static_cast<unsigned char>(all[at + u]);
            const auto hi = static_cast<unsigned char>(all[at + u + 1]);
            if ((lo | (hi << 8)) != from) continue;
            all[at + u] = static_cast<char>(to & 0xFF);
            all[at + u + 1] = static_cast<char>(to >> 8);
        }
    }
    write(p.root_offset, all.substr(p.root_offset, p.root_bytes));
}

}  // namespace testing_support
