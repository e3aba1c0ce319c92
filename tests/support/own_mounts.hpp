// Mounts for a test, in a child process with a mount namespace of its own, so nothing
// a test mounts is ever seen outside it.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace testing_support {

// Forks a child with a private mount namespace (and a user namespace of its own where
// the test is not privileged), runs `mount_places` there, then `act`. Returns what `act`
// returned, or nothing with `why` set when this machine cannot make the namespace, or
// `mount_places` returns false (its errno is told).
std::optional<std::string> in_own_mounts(const std::function<bool()>& mount_places,
                                         const std::function<std::string()>& act, std::string& why);

}  // namespace testing_support
