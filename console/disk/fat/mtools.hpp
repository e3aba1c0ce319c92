// The diskette tools (mtools) as format runs them (no erase or rename does: those the
// program writes itself), mformat into a memory file: an environment that keeps out the
// user's configuration and locale, the file lent as descriptor 3.
#pragma once

#include <string>
#include <vector>

#include "sys/tool_steps.hpp"

namespace console::mtools {

// The file as every tool is told it: `-i /dev/fd/3`, whatever its own path holds (a
// path with "@@" in it would mean an offset to mtools).
inline constexpr const char* image = "/dev/fd/3";

// Runs `steps` (each a tool with its arguments) on the file open as `image_fd`,
// output captured up to `max_output` bytes, or sent to `output_fd` when that is given.
ProgramRun run(std::vector<ProgramStep> steps, int image_fd, std::size_t max_output,
               int output_fd = -1);

}  // namespace console::mtools
