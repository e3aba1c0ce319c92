// Placeholder drive table: C: only.
#include "drives.hpp"

namespace console {

// Keeps one host directory per drive letter, an empty string marking a letter without a drive.
// Either case works: `c` (99) becomes `C` (67), index 2.
DriveTable DriveTable::from_environment(const std::string& start_dir) { return DriveTable(start_dir); }
DriveTable::DriveTable(std::string c_root) { roots_['C' - 'A'] = std::move(c_root); }
void DriveTable::map(char letter, std::string host_dir) {
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
    // Other characters are ignored, which keeps the index within 0 to 25.
    if (letter >= 'A' && letter <= 'Z') roots_[letter - 'A'] = std::move(host_dir);
}
std::optional<std::string> DriveTable::root(char letter) const {
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
    if (letter < 'A' || letter > 'Z' || roots_[letter - 'A'].empty()) return std::nullopt;
    return roots_[letter - 'A'];
}

}  // namespace console
