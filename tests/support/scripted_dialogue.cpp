// See scripted_dialogue.hpp.
#include "scripted_dialogue.hpp"

#include <sys/stat.h>

#include <fstream>

#include "disk_menu.hpp"

namespace testing_support {

namespace fs = std::filesystem;

// Sets up a folder with a copy of the program beside an executable `format` script, whose
// `wait_for` polls for a file that `go` creates in the same folder.
ScriptedDialogue::ScriptedDialogue(const std::string& body) {
    fs::copy_file(TARNWICK_BIN_DIR "/vorminex", dir_.path() / "vorminex");
    const fs::path script = dir_.path() / "format";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "HERE='" << dir_.str() << "'\n"
                          << "wait_for() { while [ ! -e \"$HERE/$1\" ]; do sleep 0.01; done; }\n"
                          << body << "\n";
    ::chmod(script.c_str(), 0755);
}

PtyOptions ScriptedDialogue::options(int columns, int rows) const {
    PtyOptions o;
    o.columns = columns;
    o.rows = rows;
    o.cwd = dir_.str();
    return o;
}

void ScriptedDialogue::go(const std::string& name) const {
    dir_.write(name, "");
}

// Sends nothing and returns false unless the menu is showing. The three keys go out together,
// without waiting for the screens between them.
bool start_format(PtySession& session) {
    if (!at_menu(session)) return false;
    session.send("fay");
    return true;
}

}  // namespace testing_support
