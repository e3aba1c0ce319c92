// The disk rules on every kind of drive: erase, rename, the listing and reading items,
// one table of cases run against a host folder, a FAT image and a drive in memory. After
// every case each drive holds exactly what the case says, byte for byte, and a FAT image
// is clean to fsck.fat. A row names the kinds it holds for where a kind cannot hold its
// sample (a host folder has no 8.3 names and no hidden attribute; a FAT drive no two
// names that differ only in case) or where the kind's own naming decides (VFAT's
// capitals). What only one kind has (links, mounts, loop devices, the tools missing) is
// in disk_ops_test.cpp and diskette_test.cpp.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "disk/disk.hpp"
#include "disk/disk_error.hpp"
#include "error_of.hpp"
#include "fat_image.hpp"
#include "kernel_view.hpp"
#include "listing_rows.hpp"
#include "memory_drive.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using console::Disk;
using console::Drive;
using console::DriveTable;
using console::Volume;
using testing_support::error_of;
using Names = std::set<std::string>;
using Contents = std::map<std::string, std::string>;  // a directory's "NAME/" maps to ""

enum Kind : unsigned { host = 1, fat = 2, memory = 4 };
constexpr unsigned every = host | fat | memory;
constexpr unsigned with_short_names = fat | memory;
constexpr unsigned with_case_twins = host | memory;
// The drives whose entries carry the read-only attribute: all of them.
constexpr unsigned with_read_only_flag = every;

constexpr const char* status_dat = "Budget,1987\r\n\"Rent, flat\",450\n";

class HostFolder {
  public:
    static constexpr Kind kind = host;
    explicit HostFolder(fs::path root) : root_(std::move(root)) {
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void put(const std::string& name, const std::string& content, const std::string&) const {
        tmp_write(root_ / name, content);
    }
    void put_hidden(const std::string&, const std::string&) const {}
    // The host's form of the attribute: no write bit for anyone.
    void put_read_only(const std::string& name, const std::string& content) const {
        tmp_write(root_ / name, content);
        fs::permissions(root_ / name,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    void mkdir(const std::string& name) const { fs::create_directory(root_ / name); }
    void put_lookalike(const std::string& name, const std::string& content, bool read_only) const {
        fs::create_directories((root_ / name).parent_path());
        if (read_only)
            put_read_only(name, content);
        else
            tmp_write(root_ / name, content);
    }
    static std::string shown(const std::string& name) { return name; }
    void break_a_long_name_part() const { tmp_write(root_ / "Report.wks", "attacker"); }
    Names names() const {
        Names names;
        for (const auto& e : fs::recursive_directory_iterator(root_))
            names.insert(fs::relative(e.path(), root_).generic_string() +
                         (e.is_directory() ? "/" : ""));
        return names;
    }
    std::string read(const std::string& name) const {
        std::string bytes;
        std::FILE* f = std::fopen((root_ / name).c_str(), "rb");
        if (f == nullptr) return "<missing>";
        for (int c; (c = std::fgetc(f)) != EOF;)
            bytes += static_cast<char>(c);
        std::fclose(f);
        return bytes;
    }
    // A host file system's free space moves with every other program on it.
    std::optional<unsigned long long> bytes_free() const { return std::nullopt; }
    void map(DriveTable& table) const { table.map('A', root_.string()); }
    std::unique_ptr<Volume> open(const Drive& drive, const std::string& subject) {
        return console::open_volume(drive, subject);
    }
    void expect_sound() const {}

  private:
    static void tmp_write(const fs::path& path, const std::string& content) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    fs::path root_;
};

class FatDiskette {
  public:
    static constexpr Kind kind = fat;
    explicit FatDiskette(const fs::path& root) : image_(fresh(root.string() + ".img")) {}
    void put(const std::string& name, const std::string& content, const std::string&) const {
        image_.put(name, content);
    }
    void put_hidden(const std::string& name, const std::string& content) const {
        image_.put(name, content);
        image_.attrib(name, "+h");
    }
    void put_read_only(const std::string& name, const std::string& content) const {
        image_.put(name, content);
        image_.attrib(name, "+r");
    }
    void mkdir(const std::string& name) const { image_.mkdir(name); }
    // A name the tools fold onto an ASCII one (ſ, ı) goes in with an X in its place, which
    // its long name then gets back; an 8.3 name with a blank inside, with a `_` there.
    void put_lookalike(const std::string& name, const std::string& content, bool read_only) const {
        for (const auto& [utf8, unit] : {std::pair{"\u017F", u'\u017F'}, {"\u0131", u'\u0131'}}) {
            const auto at = name.find(utf8);
            if (at == std::string::npos) continue;
            const std::string stand_in =
                name.substr(0, at) + "X" + name.substr(at + std::string(utf8).size());
            if (const auto slash = stand_in.find('/'); slash != std::string::npos)
                image_.mkdir(stand_in.substr(0, slash));
            image_.put(stand_in, content);
            if (read_only) image_.attrib(stand_in, "+r");
            image_.replace_in_long_names(u'X', unit);
            return;
        }
        const auto blank = name.find(' ');
        std::string stand_in = name;
        stand_in[blank] = '_';
        image_.put(stand_in, content);
        const auto dot = stand_in.find('.');
        const std::string stored =
            stand_in.substr(0, dot) + std::string(8 - dot, ' ') + stand_in.substr(dot + 1);
        image_.write(image_.record(stored) + blank, " ");
    }
    // The tools read an 8.3 name with a blank inside as the name up to the blank.
    static std::string shown(const std::string& name) {
        const auto blank = name.find(' ');
        return blank == std::string::npos ? name
                                          : name.substr(0, blank) + name.substr(name.find('.'));
    }
    // A long name part with an ordinal bit the reader does not take, giving REPORT.WKS's
    // name to another entry for the tools.
    void break_a_long_name_part() const {
        image_.put("Xeport.wks", "attacker");
        image_.replace_in_long_names(u'X', u'R');
        image_.write(image_.record("XEPORT  WKS") - 32, "\x61");
    }
    Names names() const { return image_.names(); }
    std::string read(const std::string& name) const { return image_.read(name); }
    std::optional<unsigned long long> bytes_free() const { return image_.bytes_free(); }
    void map(DriveTable& table) const { table.map_diskette('A', image_.str()); }
    std::unique_ptr<Volume> open(const Drive& drive, const std::string& subject) {
        return console::open_volume(drive, subject);
    }
    // Sound to fsck.fat, and, where this machine has the kernel's vfat driver, read by it as
    // the tools read it: the same names, the same bytes.
    void expect_sound() const {
        std::string report;
        EXPECT_TRUE(image_.clean(report)) << report;
        static bool kernel_reads = true;
        if (!kernel_reads) return;
        std::string why;
        const auto seen = testing_support::read_by_kernel(image_.path(), why);
        if (!seen) {
            kernel_reads = false;
            std::printf("note: not read by the kernel's vfat driver: %s\n", why.c_str());
            return;
        }
        testing_support::TreeBytes tools;
        for (const auto& name : names())
            tools[name] = name.ends_with('/') ? "" : read(name);
        EXPECT_EQ(*seen, tools);
    }

  private:
    static fs::path fresh(fs::path path) {
        fs::remove(path);
        return path;
    }
    testing_support::FatImage image_;
};

class InMemory {
  public:
    static constexpr Kind kind = memory;
    explicit InMemory(const fs::path&) {}
    void put(const std::string& name, const std::string& content, const std::string& short_name) {
        drive_.put(name, content, short_name);
    }
    void put_hidden(const std::string& name, const std::string& content) {
        drive_.put(name, content, {}, true);
    }
    void put_read_only(const std::string& name, const std::string& content) {
        drive_.put(name, content, {}, false, true);
    }
    void mkdir(const std::string& name) { drive_.mkdir(name); }
    void put_lookalike(const std::string& name, const std::string& content, bool read_only) {
        if (const auto slash = name.find('/'); slash != std::string::npos)
            drive_.mkdir(name.substr(0, slash));
        drive_.put(name, content, {}, false, read_only);
    }
    static std::string shown(const std::string& name) { return name; }
    void break_a_long_name_part() { drive_.put("Report.wks", "attacker"); }
    Names names() const { return drive_.names(); }
    std::string read(const std::string& name) const { return drive_.read(name); }
    std::optional<unsigned long long> bytes_free() const {
        return testing_support::MemoryDrive::bytes_free;
    }
    void map(DriveTable& table) const { table.map('A', "memory:"); }
    std::unique_ptr<Volume> open(const Drive& drive, const std::string& subject) {
        if (drive.path == "memory:") return drive_.volume(subject);
        return console::open_volume(drive, subject);
    }
    void expect_sound() const {}

  private:
    testing_support::MemoryDrive drive_;
};

// A: is the drive under test, B: and C: host folders.
template <class DriveKind>
class EveryDrive : public ::testing::Test {
  protected:
    EveryDrive() {
        tmp.write("b/B.TXT", "b");
        tmp.mkdir("c");
    }

    // The sample every case starts from, made afresh.
    DriveKind& sample() {
        drive = std::make_unique<DriveKind>(tmp.path() / "a");
        DriveKind& d = *drive;
        d.put("REPORT.WKS", "report", "");
        d.put("Long name file.txt", "long", "LONGNA~1.TXT");
        d.put("A1.TXT", "a1", "");
        d.put("A[1].TXT", "a[1]", "");
        d.put_hidden("SECRET.TXT", "secret");
        d.mkdir("SUB");
        d.put("SUB/INNER.TXT", "inner", "");
        d.put("SUB/STATUS.DAT", status_dat, "");
        d.mkdir("EMPTY");
        d.mkdir("MORE");
        d.put("MORE/REPORT.WKS", "another report", "");
        d.put_read_only("MORE/LOCKED.TXT", "locked");
        if (DriveKind::kind & with_case_twins) {
            d.put("MORE/twin.txt", "lower", "");
            d.put("MORE/Twin.txt", "mixed", "");
        }
        return d;
    }

    static bool holds(unsigned kinds) { return (kinds & DriveKind::kind) != 0; }

    Contents contents() const {
        Contents all;
        for (const auto& name : drive->names())
            all[name] = name.ends_with('/') ? "" : drive->read(name);
        return all;
    }

    Disk disk() {
        DriveTable table((tmp.path() / "c").string());
        drive->map(table);
        table.map('B', (tmp.path() / "b").string());
        return Disk(std::move(table), [this](const Drive& d, const std::string& subject) {
            return drive->open(d, subject);
        });
    }

    std::vector<std::string> listing(std::string_view pattern) {
        Disk on_drive = disk();
        return testing_support::listing_rows(on_drive, pattern);
    }

    void expect_other_drives_untouched() const {
        EXPECT_EQ(tmp.read("b/B.TXT"), "b");
        EXPECT_TRUE(fs::is_empty(tmp.path() / "c"));
    }

    testing_support::TempDir tmp;
    std::unique_ptr<DriveKind> drive;
};

struct KindName {
    template <class T>
    static std::string GetName(int) {
        if (T::kind == host) return "HostFolder";
        if (T::kind == fat) return "FatImage";
        return "InMemory";
    }
};

using Kinds = ::testing::Types<HostFolder, FatDiskette, InMemory>;
TYPED_TEST_SUITE(EveryDrive, Kinds, KindName);

TYPED_TEST(EveryDrive, Erase) {
    struct Case {
        const char* name;
        const char* typed;
        int error;
        const char* gone;
        unsigned kinds = every;
    };
    const Case cases[] = {
        {"exact", "A:REPORT.WKS", 0, "REPORT.WKS"},
        {"other case", "a:report.wks", 0, "REPORT.WKS"},
        {"long name in other case", "A:LONG NAME FILE.TXT", 0, "Long name file.txt"},
        {"short name of a long name", "A:longna~1.txt", 0, "Long name file.txt", with_short_names},
        {"pattern characters are plain letters", "A:A[1].TXT", 0, "A[1].TXT"},
        {"a hidden file", "A:SECRET.TXT", 0, "SECRET.TXT", with_short_names},
        {"in a subdirectory", "A:\\SUB\\..\\..\\sub\\inner.txt", 0, "SUB/INNER.TXT"},
        {"forward separators", "A:/sub/INNER.TXT", 0, "SUB/INNER.TXT"},
        {"the exact one of two in case", "A:MORE\\twin.txt", 0, "MORE/twin.txt", with_case_twins},
        {"one of two in case, neither exact", "A:MORE\\TWIN.TXT", 64, "", with_case_twins},
        {"missing", "A:NOPE.TXT", 53, ""},
        {"a read-only file", "A:MORE\\locked.txt", 75, "", with_read_only_flag},
        {"a directory", "A:SUB", 75, ""},
        {"an empty directory", "A:EMPTY", 75, ""},
        {"a wildcard", "A:*.TXT", 64, ""},
        {"a wildcard character", "A:REPORT.WK?", 64, ""},
        {"a missing directory", "A:NOPE\\INNER.TXT", 76, ""},
        {"a file as a directory", "A:REPORT.WKS\\X", 76, ""},
        {"the drive alone", "A:", 64, ""},
        {"a directory's separator", "A:SUB\\", 64, ""},
        {"a directory's ..", "A:SUB\\..", 64, ""},
        {"no drive", "Q:REPORT.WKS", 68, ""},
    };
    for (const auto& c : cases) {
        if (!this->holds(c.kinds)) continue;
        SCOPED_TRACE(c.name);
        this->sample();
        Contents expected = this->contents();
        EXPECT_EQ(error_of([&] { this->disk().delete_file(c.typed); }), c.error);
        expected.erase(c.gone);
        EXPECT_EQ(this->contents(), expected);
        this->drive->expect_sound();
    }
    this->expect_other_drives_untouched();
}

TYPED_TEST(EveryDrive, Rename) {
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        int error;
        const char* gone;   // a name, or a directory's "NAME/" with everything in it
        const char* added;  // what it is called now
        unsigned kinds = every;
    };
    const Case cases[] = {
        {"onto a new name", "A:REPORT.WKS", "A:NEW.WKS", 0, "REPORT.WKS", "NEW.WKS"},
        // A name that fits 8.3 is a short name, shown as typed: in small letters through the
        // case flags of its record, with no long name.
        {"onto a new name in small letters", "A:REPORT.WKS", "A:new.wks", 0, "REPORT.WKS",
         "new.wks", fat},
        {"onto a long name", "A:report.wks", "A:Report for 1987.wks", 0, "REPORT.WKS",
         "Report for 1987.wks"},
        {"a long name", "A:long name file.txt", "A:SHORT.TXT", 0, "Long name file.txt",
         "SHORT.TXT"},
        {"into a subdirectory", "A:REPORT.WKS", "A:SUB\\MOVED.WKS", 0, "REPORT.WKS",
         "SUB/MOVED.WKS"},
        {"out of a subdirectory", "A:sub\\inner.txt", "A:\\INNER.TXT", 0, "SUB/INNER.TXT",
         "INNER.TXT"},
        {"case only", "A:REPORT.WKS", "A:Report.wks", 0, "REPORT.WKS", "Report.wks"},
        {"case only of a long name", "A:Long name file.txt", "A:LONG NAME FILE.TXT", 0,
         "Long name file.txt", "LONG NAME FILE.TXT"},
        {"to the name it has", "A:REPORT.WKS", "A:REPORT.WKS", 0, "", ""},
        {"to the name it has, typed in another case", "A:report.wks", "A:REPORT.WKS", 0, "", ""},
        {"a directory", "A:SUB", "A:Papers", 0, "SUB/", "Papers/"},
        // On a FAT drive its ".." then leads to its new parent, which fsck.fat checks.
        {"a directory into another", "A:SUB", "A:MORE\\Papers", 0, "SUB/", "MORE/Papers/"},
        {"a read-only file", "A:MORE\\LOCKED.TXT", "A:MORE\\KEPT.TXT", 0, "MORE/LOCKED.TXT",
         "MORE/KEPT.TXT"},
        {"pattern characters in the new name", "A:A1.TXT", "A:B[2].TXT", 0, "A1.TXT", "B[2].TXT"},
        {"onto an existing name", "A:REPORT.WKS", "A:A1.TXT", 58, "", ""},
        {"onto an existing name in another case", "A:REPORT.WKS", "A:long NAME file.TXT", 58, "",
         ""},
        {"onto an existing name in a subdirectory", "A:REPORT.WKS", "A:SUB\\inner.txt", 58, "", ""},
        {"onto the short name of another", "A:REPORT.WKS", "A:LONGNA~1.TXT", 58, "", "",
         with_short_names},
        {"onto a directory", "A:REPORT.WKS", "A:sub", 58, "", ""},
        {"onto its own name in another directory", "A:MORE\\REPORT.WKS", "A:REPORT.WKS", 58, "",
         ""},
        {"onto its own name in another directory and case", "A:more\\report.wks", "A:Report.wks",
         58, "", ""},
        {"onto a hidden file", "A:REPORT.WKS", "A:secret.txt", 58, "", "", with_short_names},
        {"onto the other of two in case", "A:MORE\\twin.txt", "A:MORE\\TWIN.TXT", 58, "", "",
         with_case_twins},
        {"across drives", "A:REPORT.WKS", "B:REPORT.WKS", 74, "", ""},
        {"across drives, back", "B:B.TXT", "A:B.TXT", 74, "", ""},
        {"missing", "A:NOPE.WKS", "A:NEW.WKS", 53, "", ""},
        {"from a missing directory", "A:NOPE\\REPORT.WKS", "A:X", 76, "", ""},
        {"into a missing directory", "A:REPORT.WKS", "A:NOPE\\X.WKS", 76, "", ""},
        {"into a directory above the root", "A:REPORT.WKS", "A:..\\outside\\x", 76, "", ""},
        {"a directory into itself", "A:SUB", "A:SUB\\INSIDE", 75, "", ""},
        {"a character no DOS name may hold", "A:REPORT.WKS", "A:BAD|NAME", 64, "", "",
         with_short_names},
        {"a device name", "A:REPORT.WKS", "A:con", 64, "", ""},
        {"a numbered device name", "A:REPORT.WKS", "A:LPT1", 64, "", ""},
        // DOS took a device name with any extension for the device.
        {"a device name with an extension", "A:REPORT.WKS", "A:CON.TXT", 64, "", ""},
        {"a device name with another extension", "A:REPORT.WKS", "A:AUX.WKS", 64, "", ""},
        {"a device name with a short extension", "A:REPORT.WKS", "A:PRN.X", 64, "", ""},
        {"a numbered device name with an extension in small letters", "A:REPORT.WKS", "A:com1.dat",
         64, "", ""},
        {"a device name, blanks and an extension", "A:REPORT.WKS", "A:nul .txt", 64, "", ""},
        {"a name that only begins with a device name", "A:REPORT.WKS", "A:CONS.TXT", 0,
         "REPORT.WKS", "CONS.TXT"},
        {"a wildcard in the new name", "A:REPORT.WKS", "A:*.WKS", 64, "", ""},
        {"a wildcard character in the new name", "A:REPORT.WKS", "A:X?", 64, "", ""},
        {"a wildcard in the old name", "A:*.TXT", "A:X", 64, "", ""},
        {"onto a drive alone", "A:REPORT.WKS", "A:", 64, "", ""},
        {"onto a directory's separator", "A:REPORT.WKS", "A:SUB\\", 64, "", ""},
        {"from no drive", "Q:REPORT.WKS", "Q:X", 68, "", ""},
        {"onto no drive", "A:REPORT.WKS", "Q:X", 68, "", ""},
    };
    for (const auto& c : cases) {
        if (!this->holds(c.kinds)) continue;
        SCOPED_TRACE(c.name);
        this->sample();
        const Contents before = this->contents();
        EXPECT_EQ(error_of([&] { this->disk().rename_file(c.from, c.to); }), c.error);

        // Every name under the one renamed now under its new name, with the same bytes.
        const std::string gone = c.gone;
        Contents expected;
        for (const auto& [name, bytes] : before) {
            const bool moved =
                !gone.empty() && (name == gone || (gone.ends_with('/') && name.starts_with(gone)));
            expected[moved ? c.added + name.substr(gone.size()) : name] = bytes;
        }
        EXPECT_EQ(this->contents(), expected);
        this->drive->expect_sound();
    }
    this->expect_other_drives_untouched();
}

// A name answers to one entry only, whatever the other entries' names hold: letters the
// tools fold onto ASCII ones (ſ onto s, ı onto i), in a file's name or a folder's, an 8.3
// name with a blank inside, which the tools read as the name up to the blank, and a long
// name part the reader does not take, where a FAT diskette is not changed at all.
TYPED_TEST(EveryDrive, ANameAnswersToOneEntryOnly) {
    struct Case {
        const char* name;
        const char* victim;    // "victim" inside
        const char* attacker;  // "attacker" inside, as a host folder holds it
        const char* from;
        const char* to;       // nullptr for an erase
        const char* renamed;  // the victim's name after a rename
        bool read_only_attacker = false;
        bool broken_part = false;  // the attacker made by break_a_long_name_part
    };
    const Case cases[] = {
        {"a long s", "SUM.TXT", "\u017Fum.txt", "A:SUM.TXT", nullptr, "", true},
        {"a dotless i", "LIST.TXT", "l\u0131st.txt", "A:list.txt", nullptr, ""},
        {"in a folder whose name folds so", "SUB/INNER.TXT", "\u017Fub/INNER.TXT",
         "A:SUB\\INNER.TXT", nullptr, ""},
        {"an 8.3 name with a blank inside", "AB.TXT", "AB CD.TXT", "A:AB.TXT", nullptr, ""},
        {"renamed, a long s", "SUM.TXT", "\u017Fum.txt", "A:SUM.TXT", "A:TOTAL.TXT", "TOTAL.TXT",
         true},
        {"renamed, a blank inside", "AB.TXT", "AB CD.TXT", "A:AB.TXT", "A:ABC.TXT", "ABC.TXT"},
        // The tools give the other entry this one's name; the reader does not take the
        // part: on a FAT drive nothing is changed at all.
        {"a long name part the reader does not take", "REPORT.WKS", "Report.wks", "A:REPORT.WKS",
         nullptr, "", false, true},
    };
    const auto folder = [](const std::string& path) {
        const auto slash = path.find('/');
        return slash == std::string::npos ? Names{} : Names{path.substr(0, slash + 1)};
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        this->drive = std::make_unique<TypeParam>(this->tmp.path() / "a");
        TypeParam& d = *this->drive;
        if (std::string(c.victim).find('/') != std::string::npos) d.mkdir("SUB");
        d.put(c.victim, "victim", "");
        if (c.broken_part)
            d.break_a_long_name_part();
        else
            d.put_lookalike(c.attacker, "attacker", c.read_only_attacker);
        const std::string attacker = TypeParam::shown(c.attacker);
        const Contents before = this->contents();
        const int error = c.broken_part && TypeParam::kind == fat ? 72 : 0;
        EXPECT_EQ(error_of([&] {
                      if (c.to)
                          this->disk().rename_file(c.from, c.to);
                      else
                          this->disk().delete_file(c.from);
                  }),
                  error);
        d.expect_sound();
        if (error != 0) {
            EXPECT_EQ(this->contents(), before);
            continue;
        }
        Names expected = folder(c.victim);
        expected.merge(folder(c.attacker));
        expected.insert(attacker);
        if (c.to) expected.insert(c.renamed);
        EXPECT_EQ(d.names(), expected);
        // Read as the tools read it, the attacker's name would give the victim's bytes too.
        EXPECT_EQ(d.read(attacker), "attacker");
        if (c.to) {
            EXPECT_EQ(d.read(c.renamed), "victim");
        }
    }
}

TYPED_TEST(EveryDrive, Listing) {
    this->sample();
    const auto free = this->drive->bytes_free();
    const auto column = [](std::string name, std::size_t width = 20) {
        name.resize(width, ' ');
        return name;
    };
    const auto fat_column = [&](std::string name) { return column(std::move(name), 14); };
    struct Case {
        const char* pattern;
        std::vector<std::string> rows;      // before the summary
        std::vector<std::string> fat_rows;  // a FAT drive lists the 8.3 names, as DOS did
        const char* count;
    };
    // A hidden file is not listed, as on the diskette system.
    const Case cases[] = {
        {"A:",
         {column("A1.TXT") + column("A[1].TXT") + column("EMPTY\\") + "Long name file.txt",
          column("MORE\\") + column("REPORT.WKS") + "SUB\\"},
         {fat_column("A1.TXT") + fat_column("A_1_~1.TXT") + fat_column("EMPTY\\") +
              fat_column("LONGNA~1.TXT") + "MORE\\",
          fat_column("REPORT.WKS") + "SUB\\"},
         "7"},
        {"a:*.txt",
         {column("A1.TXT") + column("A[1].TXT") + "Long name file.txt"},
         {fat_column("A1.TXT") + fat_column("A_1_~1.TXT") + "LONGNA~1.TXT"},
         "3"},
        {"A:\\SUB\\", {"INNER.TXT   STATUS.DAT"}, {}, "2"},
        {"A:sub\\*.*", {"INNER.TXT   STATUS.DAT"}, {}, "2"},
        {"A:SUB", {"SUB\\"}, {}, "1"},
        {"A:LONG*", {"Long name file.txt"}, {"LONGNA~1.TXT"}, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        auto rows = this->listing(c.pattern);
        ASSERT_FALSE(rows.empty());
        const std::string summary = rows.back();
        rows.pop_back();
        EXPECT_EQ(rows, TypeParam::kind == fat && !c.fat_rows.empty() ? c.fat_rows : c.rows);
        const std::string head = std::string(c.count) + " File(s)  ";
        EXPECT_TRUE(summary.starts_with(head) && summary.ends_with(" bytes free")) << summary;
        if (free) {
            EXPECT_EQ(summary, head + std::to_string(*free) + " bytes free");
        }
    }
    const struct {
        const char* pattern;
        int error;
    } failures[] = {{"A:*.BAK", 53},        {"A:EMPTY\\", 53}, {"A:NOPE\\", 76},
                    {"A:*\\INNER.TXT", 76}, {"A:..", 64},      {"Q:", 68}};
    const Contents before = this->contents();
    for (const auto& f : failures) {
        SCOPED_TRACE(f.pattern);
        EXPECT_EQ(error_of([&] { this->listing(f.pattern); }), f.error);
    }
    EXPECT_EQ(this->contents(), before);
    this->drive->expect_sound();
}

TYPED_TEST(EveryDrive, ReadingItems) {
    this->sample();
    const Contents before = this->contents();
    Disk disk = this->disk();
    disk.open_input(1, "A:\\sub\\status.dat");
    std::vector<std::string> items;
    for (int i = 0; i < 4; ++i)
        items.push_back(disk.read_item(1));
    EXPECT_EQ(items, (std::vector<std::string>{"Budget", "1987", "Rent, flat", "450"}));
    EXPECT_EQ(error_of([&] { disk.read_item(1); }), 62);
    disk.close_file(1);
    const struct {
        const char* typed;
        int error;
        unsigned kinds = every;
    } failures[] = {
        {"A:SUB", 75},
        {"A:NOPE.DAT", 53},
        {"A:*.DAT", 64},
        {"A:NOPE\\STATUS.DAT", 76},
        {"A:MORE\\TWIN.TXT", 64, with_case_twins},
    };
    for (const auto& f : failures) {
        if (!this->holds(f.kinds)) continue;
        SCOPED_TRACE(f.typed);
        EXPECT_EQ(error_of([&] {
                      disk.open_input(2, f.typed);
                      disk.close_file(2);
                  }),
                  f.error);
    }
    // Where a missing file is no failure, only 53 becomes false; every other stays.
    for (const auto& f : failures) {
        if (!this->holds(f.kinds)) continue;
        SCOPED_TRACE(std::string("if there: ") + f.typed);
        bool opened = true;
        EXPECT_EQ(error_of([&] { opened = disk.open_input_if_there(2, f.typed); }),
                  f.error == 53 ? 0 : f.error);
        if (f.error == 53) {
            EXPECT_FALSE(opened);
        }
        EXPECT_EQ(error_of([&] { disk.read_item(2); }), 52);
    }
    EXPECT_TRUE(disk.open_input_if_there(5, "A:\\SUB\\STATUS.DAT"));
    EXPECT_EQ(disk.read_item(5), "Budget");
    disk.open_input(4, "A:MORE\\LOCKED.TXT");
    EXPECT_EQ(disk.read_item(4), "locked");
    if (this->holds(with_case_twins)) {
        disk.open_input(3, "A:MORE\\Twin.txt");
        EXPECT_EQ(disk.read_item(3), "mixed");
    }
    EXPECT_EQ(this->contents(), before);
}

}  // namespace
