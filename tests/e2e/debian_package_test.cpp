// The Debian package as CPack makes it from this build: the commands, the programs, the
// manual pages and the licence in its file list, and the fields apt-get relies on.
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <string>

#include "temp_dir.hpp"

namespace {

using testing_support::TempDir;

// Standard output of a shell command; a failing command fails the test.
std::string output_of(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return out;
    }
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0) << command << "\n" << out;
    return out;
}

TEST(DebianPackage, HoldsTheCommandsThePagesAndTheirPrograms) {
    TempDir out;
    output_of(std::string("'") + CPACK_COMMAND + "' -G DEB --config '" + TARNWICK_BUILD_DIR +
              "/CPackConfig.cmake' -B '" + out.str() + "' 2>&1");
    // Named for the architecture of the build, as dpkg calls it.
    const std::string name =
        "tarnwick_1.00_" + output_of("dpkg --print-architecture | tr -d '\\n'") + ".deb";
    ASSERT_TRUE(out.exists(name)) << output_of("ls '" + out.str() + "'");
    const std::string deb = out.str() + "/" + name;

    const std::string files = output_of("dpkg-deb -c '" + deb + "'");
    for (const char* file :
         {"./usr/bin/tarnwick", "./usr/bin/vorminex", "./usr/share/man/man1/tarnwick.1.gz",
          "./usr/share/man/man1/vorminex.1.gz", "./usr/libexec/tarnwick/tarnwick",
          "./usr/libexec/tarnwick/vorminex", "./usr/libexec/tarnwick/menu",
          "./usr/libexec/tarnwick/format", "./usr/share/doc/tarnwick/copyright"})
        EXPECT_NE(files.find(std::string(file) + "\n"), std::string::npos) << file << "\n" << files;

    EXPECT_EQ(output_of("dpkg-deb -f '" + deb + "' Package Version"),
              "Package: tarnwick\nVersion: 1.00\n");
    const std::string depends = output_of("dpkg-deb -f '" + deb + "' Depends");
    for (const char* needed : {"mtools", "dosfstools", "libc6"})
        EXPECT_NE(depends.find(needed), std::string::npos) << depends;
    const std::string description = output_of("dpkg-deb -f '" + deb + "' Description");
    EXPECT_GT(std::count(description.begin(), description.end(), '\n'), 2) << description;
}

}  // namespace
