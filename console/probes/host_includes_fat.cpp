// Must fail to build: a host folder's code does not see the FAT diskette's.
#include "disk/fat/mtools.hpp"
#include "disk/host/host_volume.hpp"
