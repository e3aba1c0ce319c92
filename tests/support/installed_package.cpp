// See installed_package.hpp.
#include "installed_package.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

namespace testing_support {

// Runs `cmake --install` through the shell while the object is being built, then hands out command
// paths under the prefix's bin directory and terminal options that point at its own home and start
// directories.
InstalledPackage::InstalledPackage() {
    const std::string line = std::string(CMAKE_COMMAND) + " --install '" + TARNWICK_BUILD_DIR +
                             "' --prefix '" + prefix.string() + "' >/dev/null";
    const int status = std::system(line.c_str());
    // A non-fatal check, since gtest's fatal ones cannot be used in a constructor.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << line;
}

std::string InstalledPackage::command(const std::string& name) const {
    return (prefix / "bin" / name).string();
}

PtyOptions InstalledPackage::options() const {
    PtyOptions o;
    o.cwd = start.str();
    o.env = {{"HOME", home.str()},
             {"XDG_DATA_HOME", std::nullopt},
             {"TARNWICK_DRIVE_A", std::nullopt},
             {"TARNWICK_DRIVE_B", std::nullopt}};
    return o;
}

}  // namespace testing_support
