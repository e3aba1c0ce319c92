// The format dialogue with a child of the test's own: the disk-command program copied into
// a folder beside a `format` that is a shell script, which the dialogue then runs as it
// would the stand-in. The script reports what it sees on its terminal, and waits for the
// test where it must (`wait_for go`), so what it reports never depends on timing.
#pragma once

#include <filesystem>
#include <string>

#include "pty_session.hpp"
#include "temp_dir.hpp"

namespace testing_support {

class ScriptedDialogue {
  public:
    // `body`: the script's lines after "#!/bin/sh". It may call `wait_for NAME`, which
    // returns once the test has called go(NAME), and finds its folder in $HERE.
    explicit ScriptedDialogue(const std::string& body);

    // The copied program, and a terminal for it running in the folder.
    std::string program() const { return (dir_.path() / "vorminex").string(); }
    PtyOptions options(int columns = 80, int rows = 25) const;
    const TempDir& dir() const { return dir_; }
    void go(const std::string& name) const;

  private:
    TempDir dir_;
};

// Starts the format dialogue from the disk-command menu: Format, drive A, yes.
bool start_format(PtySession& session);

}  // namespace testing_support
