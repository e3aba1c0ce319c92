// The package installed into a temporary prefix, as `cmake --install` lays it out, with a
// home and a starting directory of its own for the commands.
#pragma once

#include <filesystem>
#include <string>

#include "pty_session.hpp"
#include "temp_dir.hpp"

namespace testing_support {

struct InstalledPackage {
    TempDir root;
    std::filesystem::path prefix = root.path() / "prefix";
    TempDir home;
    TempDir start;  // where the user is when typing the command

    // Installs the build tree (a failed install fails the test).
    InstalledPackage();
    std::string command(const std::string& name) const;
    // A terminal in `start`, HOME set, no XDG_DATA_HOME and no drive set.
    PtyOptions options() const;
    // The package directory the commands use with that environment.
    std::filesystem::path package() const { return home.path() / ".local/share/tarnwick"; }
};

}  // namespace testing_support
