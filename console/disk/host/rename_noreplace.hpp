// Renaming that never replaces: the check that the target is free and the rename are
// one atomic step, so no file of the user's is lost to a race or to a plain rename(2).
#pragma once

#include <string>

namespace console {

// Renames `from` in directory `from_dir` to `to` in `to_dir` (host names, both directories
// on one drive). Raises 58 when `to` exists. Uses renameat2 with RENAME_NOREPLACE; where
// the file system lacks it, link_then_unlink.
void rename_noreplace(int from_dir, const std::string& from, int to_dir, const std::string& to,
                      const std::string& subject);

// The fallback, exposed for tests: link then unlink for a regular file (link refuses an
// existing target: 58), 75 for anything else. Should the unlink fail, the file keeps both
// names and the failure is raised: a name too many, never a file lost.
void link_then_unlink(int from_dir, const std::string& from, int to_dir, const std::string& to,
                      const std::string& subject);

}  // namespace console
