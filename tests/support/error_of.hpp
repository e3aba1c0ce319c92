// The number of the DiskError an action raises, for tables of failure cases.
#pragma once

#include <functional>

#include "disk/disk_error.hpp"

namespace testing_support {

// 0 when `act` raises nothing.
inline int error_of(const std::function<void()>& act) {
    try {
        act();
    } catch (const console::DiskError& e) {
        return e.number();
    }
    return 0;
}

}  // namespace testing_support
