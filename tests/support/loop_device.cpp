// See loop_device.hpp: losetup does the attaching, without a shell.
#include "loop_device.hpp"

#include <vector>

#include "sys/tool_steps.hpp"

namespace testing_support {
namespace {

// Runs losetup once to attach a file and once more to detach it, both through this helper with a
// fixed search path and locale. The two runs share only device_: the constructor fills it on
// success, and the destructor detaches nothing when it is empty.
console::ProgramRun losetup(std::vector<std::string> args) {
    console::ProgramRequest request;
    request.steps = {{"losetup", std::move(args)}};
    request.search_path = "/usr/sbin:/sbin:/usr/bin:/bin";
    request.env = {"PATH=" + request.search_path, "LC_ALL=C"};
    return console::run_tool_steps(request);
}

}  // namespace

LoopDevice::LoopDevice(const std::filesystem::path& file, bool read_only) {
    std::vector<std::string> args = {"-f", "--show"};
    if (read_only) args.emplace_back("-r");
    args.push_back(file.string());
    const auto run = losetup(args);
    // losetup ends the name with a newline, which must not become part of the path.
    if (run.ok() && run.output.starts_with("/dev/"))
        device_ = run.output.substr(0, run.output.find('\n'));
}

LoopDevice::~LoopDevice() {
    if (!device_.empty()) losetup({"-d", device_});
}

}  // namespace testing_support
