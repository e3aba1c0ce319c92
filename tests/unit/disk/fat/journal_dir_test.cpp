// The journal folder is used for a change only while it is the user's alone, and a
// refusal says which of the ways it is not.
#include "disk/fat/journal_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "disk/disk_error.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// Runs open_state_dir on a folder prepared differently for each row and compares the outcome with
// that row's words. A row gets a new parent folder, its make function shapes the parent or the
// folder itself, and only then is the folder opened. A normal return and a DiskError are both held
// to the same says text, so a row fails whichever way the outcome differs from it.
TEST(JournalDir, RefusedWithWhyItCannotBeTrusted) {
    const struct {
        const char* what;
        void (*make)(const fs::path& parent, const fs::path& dir);
        const char* says;  // "" when it is used
    } cases[] = {
        {"missing: made", [](const fs::path&, const fs::path&) {}, ""},
        {"a link to a folder",
         [](const fs::path& parent, const fs::path& dir) {
             fs::create_directory(parent / "elsewhere");
             fs::create_directory_symlink(parent / "elsewhere", dir);
         },
         "is a link or a file, not a folder."},
        {"a file", [](const fs::path&, const fs::path& dir) { std::ofstream(dir) << "x"; },
         "is a link or a file, not a folder."},
        {"others may write it",
         [](const fs::path&, const fs::path& dir) {
             // The mode is set by a separate chmod because the umask can strip the write bits from
             // a newly created folder but does not affect chmod.
             fs::create_directory(dir);
             ::chmod(dir.c_str(), 0777);
         },
         "is not yours alone."},
        {"in a folder others may change",
         [](const fs::path& parent, const fs::path&) { ::chmod(parent.c_str(), 0777); },
         "is in a folder others may change."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        const fs::path parent = tmp.mkdir("state");
        const fs::path dir = parent / "tarnwick";
        c.make(parent, dir);
        try {
            const console::UniqueFd opened = console::fat::open_state_dir(dir.string(), "A:");
            EXPECT_TRUE(opened) << c.what;
            // Reached only when nothing was thrown, so a row that expects a refusal fails here,
            // its words compared with "".
            EXPECT_STREQ(c.says, "");
        } catch (const console::DiskError& e) {
            EXPECT_EQ(e.number(), 70);
            EXPECT_EQ(e.hint(), "The journal folder " + dir.string() + " " + c.says);
        }
    }
}

}  // namespace
