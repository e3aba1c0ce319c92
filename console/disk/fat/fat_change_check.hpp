// The check after a change, on the diskette read again under the lock: exactly the entry
// the change planned is gone or renamed, every other entry of every directory holds the
// records it held where it held them, and every chain is as it was but for the erased
// one freed or a directory's one new cluster. Apart from the plans of fat_writer.hpp, so
// that a fault in a plan is caught, not repeated.
#pragma once

#include "disk/fat/fat_image_reader.hpp"
#include "disk/fat/fat_names.hpp"
#include "disk/fat/fat_writer.hpp"

namespace console::fat {

// Whether `after` is `before` with the file at `at` erased.
bool erased_exactly(const Contents& before, const Contents& after, Place at);

// Whether `after` is `before` with the entry at `at` renamed to `name` in directory `to`.
bool renamed_exactly(const Contents& before, const Contents& after, Place at, int to,
                     const NewName& name);

}  // namespace console::fat
