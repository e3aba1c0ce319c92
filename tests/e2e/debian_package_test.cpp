// The Debian package as CPack makes it from this build: the commands, the programs, the
// manual pages and the documents in its file list, the fields apt-get relies on, lintian
// with no error and no warning, and manual pages that pass mandoc's linter and lexgrog.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "temp_dir.hpp"

namespace {

using testing_support::TempDir;

struct Ran {
    int status = -1;
    std::string output;  // standard output and standard error
};

Ran run(const std::string& command) {
    Ran ran;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return ran;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        ran.output.append(buffer, n);
    const int status = ::pclose(pipe);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

// Standard output of a shell command; a failing command fails the test.
std::string output_of(const std::string& command) {
    const Ran ran = run(command);
    EXPECT_EQ(ran.status, 0) << command << "\n" << ran.output;
    return ran.output;
}

bool have(const char* program) {
    return run(std::string("command -v ") + program).status == 0;
}

// The package, packed once for every test here.
class DebianPackage : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        out_ = new TempDir;
        output_of(std::string("'") + CPACK_COMMAND + "' -G DEB --config '" + TARNWICK_BUILD_DIR +
                  "/CPackConfig.cmake' -B '" + out_->str() + "'");
        // Named for the architecture of the build, as dpkg calls it.
        deb_ = out_->str() + "/tarnwick_1.00-1_" +
               output_of("dpkg --print-architecture | tr -d '\\n'") + ".deb";
    }
    static void TearDownTestSuite() {
        delete out_;
        out_ = nullptr;
    }
    void SetUp() override { ASSERT_EQ(::access(deb_.c_str(), R_OK), 0) << deb_; }

    static TempDir* out_;
    static std::string deb_;
};

TempDir* DebianPackage::out_ = nullptr;
std::string DebianPackage::deb_;

TEST_F(DebianPackage, HoldsTheCommandsThePagesTheDocumentsAndThePrograms) {
    const std::string files = output_of("dpkg-deb -c '" + deb_ + "'");
    for (const char* file :
         {"./usr/bin/tarnwick -> ../libexec/tarnwick/tarnwick-command",
          "./usr/bin/vorminex -> ../libexec/tarnwick/vorminex-command",
          "./usr/libexec/tarnwick/tarnwick-command", "./usr/libexec/tarnwick/vorminex-command",
          "./usr/share/man/man1/tarnwick.1.gz", "./usr/share/man/man1/vorminex.1.gz",
          "./usr/libexec/tarnwick/tarnwick", "./usr/libexec/tarnwick/vorminex",
          "./usr/libexec/tarnwick/menu", "./usr/libexec/tarnwick/format",
          "./usr/share/doc/tarnwick/copyright", "./usr/share/doc/tarnwick/changelog.Debian.gz",
          "./usr/share/doc/tarnwick/README.md.gz", "./usr/share/doc/tarnwick/diskettes.md.gz"})
        EXPECT_NE(files.find(std::string(file) + "\n"), std::string::npos) << file << "\n" << files;

    EXPECT_EQ(output_of("dpkg-deb -f '" + deb_ + "' Package Version"),
              "Package: tarnwick\nVersion: 1.00-1\n");
    const std::string depends = output_of("dpkg-deb -f '" + deb_ + "' Depends");
    for (const char* needed : {"mtools", "dosfstools", "libc6"})
        EXPECT_NE(depends.find(needed), std::string::npos) << depends;
    const std::string description = output_of("dpkg-deb -f '" + deb_ + "' Description");
    EXPECT_GT(std::count(description.begin(), description.end(), '\n'), 2) << description;
}

TEST_F(DebianPackage, LintianFindsNoErrorAndNoWarning) {
    // The package step installs it; where it is missing, root can still install it here.
    if (!have("lintian") && ::geteuid() == 0)
        run("DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "
            "lintian");
    if (!have("lintian"))
        GTEST_SKIP() << "lintian is not installed and cannot be installed here "
                        "(as root: apt-get install lintian)";
    const Ran lintian = run("lintian --fail-on error,warning '" + deb_ + "'");
    EXPECT_EQ(lintian.status, 0) << lintian.output;
    EXPECT_EQ(lintian.output.find("E: "), std::string::npos) << lintian.output;
    EXPECT_EQ(lintian.output.find("W: "), std::string::npos) << lintian.output;
}

TEST_F(DebianPackage, ThePagesPassTheLinterAndLexgrog) {
    TempDir tree;
    output_of("dpkg-deb -x '" + deb_ + "' '" + tree.str() + "'");
    for (const char* page : {"tarnwick.1.gz", "vorminex.1.gz"}) {
        SCOPED_TRACE(page);
        const std::string path = tree.str() + "/usr/share/man/man1/" + page;
        // Style notes included: not one message.
        EXPECT_EQ(output_of("zcat '" + path + "' | mandoc -T lint -W style"), "");
        const Ran whatis = run("lexgrog '" + path + "'");
        EXPECT_EQ(whatis.status, 0) << whatis.output;
        EXPECT_NE(whatis.output.find(": \""), std::string::npos) << whatis.output;
        // The paths as this build installs them, never a path of the source tree.
        const std::string text = output_of("zcat '" + path + "'");
        EXPECT_NE(text.find("/libexec/tarnwick"), std::string::npos);
        EXPECT_EQ(text.find(TARNWICK_SOURCE_DIR), std::string::npos);
        EXPECT_EQ(text.find("@"), std::string::npos) << "a placeholder left unfilled";
    }
}

}  // namespace
