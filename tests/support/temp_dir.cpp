// See temp_dir.hpp.
#include "temp_dir.hpp"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <system_error>

namespace testing_support {

// Creates a uniquely named directory that lasts as long as the object, and gives tests small file
// helpers whose paths are relative to it.
TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tarnwick-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
}

// Errors go into `ignored`, so a failed clean-up does not throw from the destructor.
TempDir::~TempDir() {
    std::error_code ignored;
    // Tests may leave read-only directories behind; make them writable to remove them.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Links are left alone, as changing permissions through one would alter its target,
        // perhaps outside this directory.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
}

// Creates missing parent directories and replaces a file that already exists.
std::filesystem::path TempDir::write(const std::string& relative,
                                     const std::string& content) const {
    const auto file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return file;
}

// A file that cannot be opened reads as an empty string; use `exists` to tell the two apart.
std::string TempDir::read(const std::string& relative) const {
    std::ifstream in(path_ / relative, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool TempDir::exists(const std::string& relative) const {
    std::error_code ignored;
    // Looks at the entry itself, so a symbolic link counts even when its target is gone.
    return std::filesystem::exists(std::filesystem::symlink_status(path_ / relative, ignored));
}

std::filesystem::path TempDir::mkdir(const std::string& relative) const {
    std::filesystem::create_directories(path_ / relative);
    return path_ / relative;
}

namespace {

// Every test program keeps the journals of its diskette changes in a state directory of
// its own, never the user's: a journal a test leaves on purpose must meet no other
// test's image, nor the user's. The programs the tests start inherit it.
struct OwnStateHome {
    TempDir dir;
    OwnStateHome() { ::setenv("XDG_STATE_HOME", dir.str().c_str(), 1); }
};
const OwnStateHome own_state_home;

}  // namespace

}  // namespace testing_support
