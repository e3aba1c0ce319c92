// The format stand-in, run as the built program with its dialogue on pipes: what it
// empties, what it must leave alone, and when it must touch nothing at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "own_mounts.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

struct Dialogue {
    int status = -1;     // exit status, or -1 when the program did not exit
    std::string output;  // standard output and standard error together
};

// Runs `format <drive>` in `cwd` with drive B: at `b`, feeding it `input`.
Dialogue run_format(const std::string& drive, const fs::path& cwd, const fs::path& b,
                    const std::string& input) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        const std::string drive_b = "TARNWICK_DRIVE_B=" + b.string();
        const std::string program = TARNWICK_BIN_DIR "/format";
        char* argv[] = {const_cast<char*>("format"), const_cast<char*>(drive.c_str()), nullptr};
        char* envp[] = {const_cast<char*>(drive_b.c_str()), nullptr};
        ::execve(program.c_str(), argv, envp);
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    [[maybe_unused]] auto written = ::write(in[1], input.data(), input.size());
    ::close(in[1]);
    Dialogue run;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        run.output.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class FormatStandIn : public ::testing::Test {
  protected:
    FormatStandIn() {
        tmp.mkdir("c");
        tmp.write("b/.diskette", "");
        tmp.write("b/REPORT.WKS", "report");
        tmp.write("b/sub/deep/file", "deep");
        tmp.write("outside/keep", "keep");
        fs::create_directory_symlink("../outside", b() / "out");
        fs::create_directory_symlink(tmp.path() / "outside", b() / "sub/abs");
        fs::create_symlink("../outside/keep", b() / "keep.lnk");
    }
    fs::path b() const { return tmp.path() / "b"; }
    fs::path c() const { return tmp.path() / "c"; }
    std::set<std::string> tree() const {
        std::set<std::string> names;
        for (auto it = fs::recursive_directory_iterator(tmp.path()); it != fs::end(it); ++it)
            names.insert(fs::relative(it->path(), tmp.path()).string());
        return names;
    }

    testing_support::TempDir tmp;
};

TEST_F(FormatStandIn, EmptiesAMarkedDirectoryAfterEnter) {
    const Dialogue run = run_format("b:", c(), b(), "\nn\n");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Insert new diskette for drive B:\nand press ENTER when ready..."),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Format complete"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("1457664 bytes total disk space"), std::string::npos);
    EXPECT_NE(run.output.find("1457664 bytes available on disk"), std::string::npos);
    EXPECT_NE(run.output.find("Format another (Y/N)?"), std::string::npos);
    // The marker stays; links went as links, and what they pointed to is intact.
    EXPECT_EQ(tree(), (std::set<std::string>{"b", "b/.diskette", "c", "outside", "outside/keep"}));
    EXPECT_EQ(tmp.read("outside/keep"), "keep");
}

TEST_F(FormatStandIn, YesStartsOverWithTheInsertPrompt) {
    const Dialogue run = run_format("B:", c(), b(), "\ny\n\nN\n");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(count(run.output, "Insert new diskette for drive B:"), 2u) << run.output;
    EXPECT_EQ(count(run.output, "Format complete"), 2u) << run.output;
    EXPECT_EQ(tree(), (std::set<std::string>{"b", "b/.diskette", "c", "outside", "outside/keep"}));
}

TEST_F(FormatStandIn, NothingChangesWithoutEnterOrMarker) {
    const auto before = tree();
    // Only a regular file is a marker: a directory or a link of that name is not.
    enum class Marker { file, none, directory, link };
    const struct {
        const char* what;
        const char* drive;
        const char* input;
        Marker marker;
        const char* says;
    } cases[] = {
        {"end of input before Enter", "B:", "", Marker::file, "Insert new diskette"},
        {"a half-typed line, then the end", "B:", "y", Marker::file, "Insert new diskette"},
        {"an unmapped drive", "Q:", "\n", Marker::file, "Q:"},
        {"not a drive letter", "1:", "\n", Marker::file, "usage"},
        {"an unmarked directory", "B:", "\n", Marker::none, "lets format erase everything"},
        {"a marker that is a directory", "B:", "\n", Marker::directory, "lets format erase"},
        {"a marker that is a link", "B:", "\n", Marker::link, "lets format erase"},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.what);
        const fs::path marker = b() / ".diskette";
        fs::remove(marker);
        if (cs.marker == Marker::file) tmp.write("b/.diskette", "");
        if (cs.marker == Marker::directory) fs::create_directory(marker);
        if (cs.marker == Marker::link) fs::create_symlink("../outside/keep", marker);
        auto expected = before;
        // tree() names a link by where it leads.
        if (cs.marker == Marker::none || cs.marker == Marker::link) expected.erase("b/.diskette");
        const Dialogue run = run_format(cs.drive, c(), b(), cs.input);
        EXPECT_GT(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(cs.says), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Format complete"), std::string::npos) << run.output;
        EXPECT_EQ(tree(), expected);
        EXPECT_EQ(tmp.read("b/REPORT.WKS"), "report");
        EXPECT_EQ(tmp.read("outside/keep"), "keep");
        EXPECT_EQ(fs::is_symlink(marker), cs.marker == Marker::link);
    }
}

TEST_F(FormatStandIn, DriveCIsTheDirectoryItStartsIn) {
    tmp.write("c/.diskette", "x");
    tmp.write("c/old", "old");
    const Dialogue run = run_format("c:", c(), b(), "\n");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_FALSE(tmp.exists("c/old"));
    EXPECT_TRUE(tmp.exists("c/.diskette"));
    EXPECT_TRUE(tmp.exists("b/REPORT.WKS"));
    // A marker with bytes in it takes a cluster of the diskette.
    EXPECT_NE(run.output.find("1457152 bytes available on disk"), std::string::npos) << run.output;
}

// Another file system mounted inside the drive, and a bind mount of a place outside it
// (on the same file system), are both left alone. Mounts are made in a child with a
// mount namespace of its own.
TEST_F(FormatStandIn, NeverCrossesIntoAnotherMount) {
    tmp.mkdir("b/tmpfs");
    tmp.mkdir("b/bind");
    std::string why;
    const auto answer = testing_support::in_own_mounts(
        [&] {
            return ::mount("tmpfs", (b() / "tmpfs").c_str(), "tmpfs", 0, "size=1m") == 0 &&
                   ::mount((tmp.path() / "outside").c_str(), (b() / "bind").c_str(), nullptr,
                           MS_BIND, nullptr) == 0;
        },
        [&] {
            tmp.write("b/tmpfs/other", "other");
            const Dialogue run = run_format("B:", c(), b(), "\nn\n");
            return std::to_string(run.status) +
                   (tmp.exists("b/tmpfs/other") ? " other kept" : " other gone") +
                   (tmp.exists("b/bind/keep") ? " keep kept" : " keep gone");
        },
        why);
    if (!answer) GTEST_SKIP() << why;
    // It says it could not empty everything, and keeps both.
    EXPECT_EQ(*answer, "1 other kept keep kept");
    EXPECT_EQ(tmp.read("outside/keep"), "keep");
    EXPECT_FALSE(tmp.exists("b/REPORT.WKS"));
}

}  // namespace
