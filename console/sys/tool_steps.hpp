// Running other programs without a shell: each argument reaches the program as it is,
// so no character in a name can change what runs. The disk services start the diskette
// tools this way and read back what they print.
#pragma once

#include <string>
#include <vector>

namespace console {

struct ProgramStep {
    std::string program;            // a path, or a name looked for on the search path
    std::vector<std::string> args;  // argv[1] on
};

struct ProgramRequest {
    // Run in order, each once the one before it ended with status 0.
    std::vector<ProgramStep> steps;
    std::vector<std::string> env;  // the whole environment, "NAME=value"
    std::string search_path;       // ':'-separated, for a program named without a '/'
    int output_fd = -1;            // standard output goes here; -1: into `output`
    int fd3 = -1;                  // given to the programs as descriptor 3, or none
    // Output past this many bytes stops the run (a tool reading a damaged file system
    // may print without end); the run then counts as killed.
    std::size_t max_output = 64u << 20;
};

struct ProgramRun {
    int start_errno = 0;        // why a program could not be started (ENOENT: not found)
    std::size_t succeeded = 0;  // steps that ended with status 0
    int status = -1;            // exit status of the last step run; -1 when it was killed
    std::string output;         // standard output, unless it went to output_fd
    std::string errors;         // standard error
    bool ok() const { return start_errno == 0 && status == 0; }
};

// Runs the steps, each in a session of its own, with standard input from /dev/null and
// SIGPIPE ignored, and waits for them. Started so, they are out of reach of the terminal
// and run to their end even when this program is ended meanwhile: a step that has begun
// to change a diskette finishes. A run of several steps goes through one process between
// this program and the steps, which outlives it, so the sequence finishes too; a single
// step is started directly.
ProgramRun run_tool_steps(const ProgramRequest& request);

// Where `program` would be found on `search_path` ("" when nowhere): the first regular,
// executable file of that name; a name with a '/' is taken as it is.
std::string find_on_path(const std::string& program, const std::string& search_path);

}  // namespace console
