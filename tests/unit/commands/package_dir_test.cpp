// The installed commands' package directory: where it is, and what making or mending it
// changes (links to the installed programs, the diskettes) and what it never touches.
#include "package_dir.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "temp_dir.hpp"

namespace {

using testing_support::TempDir;
namespace fs = std::filesystem;

// Sets environment variables for one test and puts them back afterwards.
class Environment {
  public:
    // An empty optional unsets the variable, which is a different case from setting it to an empty
    // string.
    void set(const char* name, std::optional<std::string> value) {
        // Only the first change of a name saves its value, so setting it twice still restores what
        // was there before the test.
        if (!saved_.contains(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // Restoring in the destructor also covers a test that returns early from a failed ASSERT.
    // Variables that were unset at first are unset again, not left empty.
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

  private:
    // The value of each changed variable before its first change; an empty optional records that
    // it was not set.
    std::map<std::string, std::optional<std::string>> saved_;
};

struct PathCase {
    const char* name;
    // An empty optional leaves XDG_DATA_HOME unset, while "" sets it to nothing; the cases need
    // both.
    std::optional<std::string> data_home;
    std::string home;
    std::string expected;
};

class PackageDirPath : public testing::TestWithParam<PathCase> {};

// The environment is declared first and changed before the call, since the path is worked out from
// these two variables. The text in `why` is printed only if the path differs.
TEST_P(PackageDirPath, FollowsXdgRules) {
    Environment env;
    env.set("XDG_DATA_HOME", GetParam().data_home);
    env.set("HOME", GetParam().home);
    std::string why;
    EXPECT_EQ(commands::package_dir_path(why), GetParam().expected) << why;
}

// Only an absolute XDG_DATA_HOME is followed; unset, empty and relative ones all fall back to
// .local/share under HOME. A slash that ends HOME must not be doubled, even when HOME is the root
// itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackageDirPath,
    testing::Values(
        PathCase{"DataHomeSet", "/data", "/home/u", "/data/tarnwick"},
        PathCase{"DataHomeUnset", std::nullopt, "/home/u", "/home/u/.local/share/tarnwick"},
        PathCase{"DataHomeEmpty", "", "/home/u", "/home/u/.local/share/tarnwick"},
        PathCase{"DataHomeRelative", "data", "/home/u", "/home/u/.local/share/tarnwick"},
        PathCase{"HomeTrailingSlash", std::nullopt, "/home/u/", "/home/u/.local/share/tarnwick"},
        PathCase{"HomeIsRoot", std::nullopt, "/", "/.local/share/tarnwick"}),
    [](const auto& each) { return each.param.name; });

// Installed programs in `root/NAME/` for each name given.
fs::path install(const TempDir& root, const std::string& name) {
    // Four programs are installed, but the link test expects just three entries in the package
    // directory: format gets no link there.
    for (const char* program : {"tarnwick", "vorminex", "menu", "format"})
        root.write(name + "/" + program, "#!/bin/sh\n");
    return root.path() / name;
}

std::string link_text(const fs::path& link) {
    // symlink_status looks at the link itself, so a dangling link is still read. Anything that is
    // not a link gives "", which equals no expected target.
    return fs::is_symlink(fs::symlink_status(link)) ? fs::read_symlink(link).string() : "";
}

// What a user would see at `path`: where a link leads, or a file's bytes.
std::string what_is_at(const fs::path& path) {
    // The link has to be tested for first: opening it would follow it and give the target's bytes,
    // hiding a link that had been changed to an equal file.
    if (fs::is_symlink(fs::symlink_status(path))) return "link to " + link_text(path);
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One state of menu.exe before the package directory is prepared, and whether preparing it may
// replace that state.
struct LinkCase {
    const char* name;
    // Puts something at `menu.exe` before the package directory is mended.
    std::function<void(const TempDir&, const fs::path& menu_exe)> before;
    bool renewed;  // menu.exe leads to the installed menu afterwards
};

class PackageLinks : public testing::TestWithParam<LinkCase> {};

// Puts the case's entry in place, notes what is there, prepares the package directory, then
// expects menu.exe either to lead to release-2 or to be exactly what was noted.
TEST_P(PackageLinks, RenewsOnlyItsOwn) {
    TempDir root;
    const fs::path programs = install(root, "release-2");
    const fs::path package = root.path() / "package";
    // The directory is made beforehand so that the case has somewhere to put its menu.exe.
    fs::create_directories(package);
    GetParam().before(root, package / "menu.exe");
    const std::string before = what_is_at(package / "menu.exe");

    std::string why;
    // The empty braces name no drives, so no diskette directory is made and the count of entries
    // below covers the links alone.
    ASSERT_TRUE(commands::prepare_package_dir({package.string(), programs.string(), {}}, why))
        << why;
    if (GetParam().renewed) {
        EXPECT_EQ(link_text(package / "menu.exe"), (programs / "menu").string());
    } else {
        EXPECT_EQ(what_is_at(package / "menu.exe"), before);
    }
    // The other links are made whatever menu.exe was, and no temporary name is left.
    EXPECT_EQ(link_text(package / "tarnwick.exe"), (programs / "tarnwick").string());
    EXPECT_EQ(link_text(package / "vorminex.exe"), (programs / "vorminex").string());
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(package))
        ++entries;
    EXPECT_EQ(entries, 3);
}

// Missing, dangling and earlier-install links are renewed; a link to a menu of the user's own and
// a regular file must survive.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackageLinks,
    testing::Values(LinkCase{"Missing", [](const TempDir&, const fs::path&) {}, true},
                    LinkCase{"Dangling",
                             [](const TempDir& root, const fs::path& link) {
                                 // Nothing is ever made at moved-away, so this link leads nowhere.
                                 fs::create_symlink(root.path() / "moved-away/menu", link);
                             },
                             true},
                    LinkCase{"IntoAnEarlierInstall",
                             [](const TempDir& root, const fs::path& link) {
                                 // The earlier install has all four programs and stays in place,
                                 // so this link still works and yet must be moved on to release-2.
                                 fs::create_symlink(install(root, "release-1") / "menu", link);
                             },
                             true},
                    LinkCase{"RelativeIntoEarlier",
                             [](const TempDir& root, const fs::path& link) {
                                 install(root, "release-1");
                                 // A relative target is resolved from the directory that holds the
                                 // link: from package, ../release-1/menu is release-1/menu under
                                 // the root.
                                 fs::create_symlink("../release-1/menu", link);
                             },
                             true},
                    LinkCase{"ToTheUsersOwnMenu",
                             [](const TempDir& root, const fs::path& link) {
                                 // The folder mine holds a menu alone, without the other programs
                                 // an install has beside it.
                                 fs::create_symlink(root.write("mine/menu", "#!/bin/sh\n"), link);
                             },
                             false},
                    LinkCase{"AFileOfTheUsers",
                             [](const TempDir&, const fs::path& file) {
                                 std::ofstream(file) << "the user's own systems menu";
                             },
                             false}),
    [](const auto& each) { return each.param.name; });

// Starts with no package directory at all and names drive A only, so everything found afterwards
// was made by this one call.
TEST(PackageDiskettes, MadeWithMarkerOnlyForDrivesNamed) {
    TempDir root;
    const fs::path programs = install(root, "release");
    // Parents that do not exist yet are made, privately.
    const fs::path package = root.path() / "home/.local/share/tarnwick";
    std::string why;
    ASSERT_TRUE(commands::prepare_package_dir({package.string(), programs.string(), {'A'}}, why))
        << why;
    EXPECT_EQ(commands::diskette_path(package.string(), 'A'), (package / "diskette-a").string());
    EXPECT_TRUE(fs::is_regular_file(package / "diskette-a/.diskette"));
    EXPECT_FALSE(fs::exists(package / "diskette-b"));
    // The mode is checked on .local, a parent made on the way, not just on the package directory:
    // owner_all alone means no access for group or others.
    EXPECT_EQ(fs::status(root.path() / "home/.local").permissions(), fs::perms::owner_all);
    int entries = 0;
    // Directory iteration lists dot files too, so the one entry expected is the marker itself.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(package / "diskette-a"))
        ++entries;
    EXPECT_EQ(entries, 1);
}

// Drive B has a directory before the call and drive A has none, so one call shows both sides: A
// gets its marker, B keeps its file and does not get the marker back.
TEST(PackageDiskettes, AnExistingDisketteIsLeftAsItIs) {
    TempDir root;
    const fs::path programs = install(root, "release");
    // The user took the marker away so that format refuses this one.
    root.write("pkg/diskette-b/REPORT.WKS", "sums");
    std::string why;
    ASSERT_TRUE(commands::prepare_package_dir(
        {(root.path() / "pkg").string(), programs.string(), {'A', 'B'}}, why))
        << why;
    EXPECT_EQ(root.read("pkg/diskette-b/REPORT.WKS"), "sums");
    EXPECT_FALSE(fs::exists(root.path() / "pkg/diskette-b/.diskette"));
    EXPECT_TRUE(fs::exists(root.path() / "pkg/diskette-a/.diskette"));
}

TEST(PackageDir, APackageDirectoryThatCannotBeMadeIsNamed) {
    TempDir root;
    const fs::path programs = install(root, "release");
    // A regular file stands where the parent directory should be, so creating anything beneath it
    // fails whatever the user's rights, even for root.
    root.write("not-a-folder", "");
    const std::string package = (root.path() / "not-a-folder/tarnwick").string();
    std::string why;
    EXPECT_FALSE(commands::prepare_package_dir({package, programs.string(), {'A'}}, why));
    // The reason must contain the full path, so the user can tell which directory could not be
    // made.
    EXPECT_NE(why.find(package), std::string::npos) << why;
}

// A package directory, or the folder it is made in, that others may write to, the
// user's group as much as everyone, is refused as ssh refuses such a ~/.ssh: nothing is
// made in it or beside it.
TEST(PackageDir, OneOthersMayWriteToIsRefused) {
    // One folder to open to others, and the words the refusal must contain for it.
    struct Case {
        const char* name;
        const char* writable;  // the folder made writable by others, beneath the root
        const char* says;
    };
    const Case cases[] = {
        {"ThePackageDirectory", "share/tarnwick", "is writable by others"},
        {"TheFolderItIsIn", "share", "is writable by others or not yours"},
        // The folder made on the way would be private, but not where it is made.
        {"WhereTheFirstFolderIsMade", ".", "is writable by others or not yours"},
    };
    // Mode 775: the group may write but everyone else may only read and enter, so a check of the
    // others' write bit alone would miss it.
    const fs::perms group_writable = fs::perms::owner_all | fs::perms::group_all |
                                     fs::perms::others_read | fs::perms::others_exec;
    for (const Case& c : cases) {
        for (const fs::perms mode : {fs::perms::all, group_writable}) {
            SCOPED_TRACE(std::string(c.name) +
                         (mode == fs::perms::all ? " by all" : " by the group"));
            TempDir root;
            const fs::path programs = install(root, "release");
            // The root is used directly, because joining "." would end the path in "/." and the
            // search for it in the message could fail.
            const bool at_root = std::string(c.writable) == ".";
            const fs::path writable = at_root ? root.path() : root.mkdir(c.writable);
            // Set explicitly after the folder is made, since the umask would otherwise take write
            // bits away.
            fs::permissions(writable, mode);
            const fs::path package = root.path() / "share/tarnwick";
            const fs::path made = root.path() / "share";
            std::string why;
            EXPECT_FALSE(
                commands::prepare_package_dir({package.string(), programs.string(), {'A'}}, why));
            EXPECT_NE(why.find(c.says), std::string::npos) << why;
            // The message must name the folder that is open to others, which is the package
            // directory itself in the first case only.
            EXPECT_NE(why.find(writable.string()), std::string::npos) << why;
            EXPECT_FALSE(fs::exists(package / "tarnwick.exe"));
            EXPECT_FALSE(fs::exists(package / "diskette-a"));
            // Only here is share missing beforehand; in the other cases the test made it. Its
            // absence afterwards shows the refusal came before any folder was created.
            if (at_root) {
                EXPECT_FALSE(fs::exists(made));
            }
            // The separate check for use must refuse the same path, whether the package directory
            // exists, as in the first case, or not, as in the other two.
            EXPECT_FALSE(commands::package_dir_usable(package.string(), why));
        }
    }
}

}  // namespace
