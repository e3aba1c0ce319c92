// The diskette tools (mtools) as format runs them (no erase or rename does: those the
// program writes itself): an environment that keeps out the user's configuration and
// locale, the diskette lent as descriptor 3, and a failed run turned into a disk error
// number.
#pragma once

#include <string>
#include <vector>

#include "disk/disk_error.hpp"
#include "sys/tool_steps.hpp"

namespace console::mtools {

// The diskette as every tool is told it: `-i /dev/fd/3`, whatever its own path holds (a
// path with "@@" in it would mean an offset to mtools).
inline constexpr const char* image = "/dev/fd/3";

// A name inside the diskette from its parts, "::/DIR/NAME" ("::/" for the root).
std::string path(const std::vector<std::string>& parts);

// Runs `steps` (each a tool with its arguments) on the diskette open as `image_fd`,
// output captured up to `max_output` bytes, or sent to `output_fd` when that is given.
ProgramRun run(std::vector<ProgramStep> steps, int image_fd, std::size_t max_output,
               int output_fd = -1);

// The disk error number for a run that did not succeed: tools not installed 68, a
// diskette that is write-protected 70, without a medium 71, full 61, unreadable 57,
// anything else (no FAT file system, a damaged one) 72.
int failure_number(const ProgramRun& run);

// The error for a run that did not succeed, numbered `number`; where the tools are not
// installed, with the hint that names their Debian package.
DiskError failure(const ProgramRun& run, int number, const std::string& subject);

}  // namespace console::mtools
