// Must fail to build: the disk room does not see the terminal room.
#include "disk/disk.hpp"
#include "terminal/guard.hpp"
