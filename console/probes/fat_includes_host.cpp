// Must fail to build: a FAT diskette's code does not see the host folder's.
#include "disk/fat/fat_volume.hpp"
#include "disk/host/beneath.hpp"
