// Must fail to build: the disk room does not see the child room.
#include "child/pty_child.hpp"
#include "disk/disk.hpp"
