// Whether two directories are on one mount: a folder drive changes nothing on another
// mount inside it (its erase, its rename, its format), bind mounts of the same file
// system included.
#pragma once

namespace console {

// Whether the files open on `a` and `b` (any descriptors of them, O_PATH will do) are on
// one mount: by the mount id where the kernel tells it, else by the device.
bool on_one_mount(int a, int b);

}  // namespace console
