// Must fail to build: the disk room does not see the child room.
#include "child/shell_environment.hpp"
#include "disk/disk.hpp"
