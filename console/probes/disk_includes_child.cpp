// Must fail to build: the disk room does not see the child room.
#include "child/child.hpp"
#include "disk/disk.hpp"
