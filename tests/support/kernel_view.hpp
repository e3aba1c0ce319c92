// A FAT image as the kernel's vfat driver reads it: attached to a loop device, read-only,
// mounted in a mount namespace of the reader's own, every name and every file's bytes.
// Where this machine cannot (no loop device, no vfat driver, no right to mount), nothing,
// with why.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace testing_support {

// Names as FatImage::names gives them ("SUB/", "SUB/INNER.TXT"), each with its bytes ("" for
// a directory).
using TreeBytes = std::map<std::string, std::string>;

std::optional<TreeBytes> read_by_kernel(const std::filesystem::path& image, std::string& why);

}  // namespace testing_support
