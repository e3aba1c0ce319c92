// The file services on a drive that is a diskette (a FAT image file or a diskette
// drive's device): the rules of a directory drive, carried out inside the diskette's
// file system by the diskette tools. Disk (disk.hpp) sends a diskette drive's names here,
// already split and checked as names.hpp does for every drive.
#pragma once

#include <string>

#include "disk/listing.hpp"
#include "disk/names.hpp"
#include "sys/fd.hpp"

namespace console {

// The bytes of the file `name`, readable from the start: 53 when there is none, 75 for a
// directory.
UniqueFd diskette_open_input(const std::string& image, const TypedName& name,
                             const std::string& subject);

// Deletes the file `name`: 53 when there is none, 75 for a directory, 70 when the
// diskette is write-protected.
void diskette_delete_file(const std::string& image, const TypedName& name,
                          const std::string& subject);

// Gives a file or directory the new name `to` (in the same or another directory of the
// diskette), never replacing anything (58); a change of case only is allowed.
void diskette_rename_file(const std::string& image, const TypedName& from, const TypedName& to,
                          const std::string& subject);

// Lays out the entries matching `pattern` as write_entries does, with the diskette's
// bytes free.
void diskette_list_files(const std::string& image, const TypedName& pattern,
                         const ListingRows& rows, const std::string& subject);

}  // namespace console
