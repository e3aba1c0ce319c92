// See kernel_view.hpp. The child walks the mounted tree and sends it back through
// in_own_mounts's pipe as name, NUL, the count of bytes, NUL, the bytes, one after another.
#include "kernel_view.hpp"

#include <sys/mount.h>

#include <fstream>
#include <sstream>

#include "loop_device.hpp"
#include "own_mounts.hpp"
#include "temp_dir.hpp"

namespace testing_support {

// Attaches the image to a loop device, has in_own_mounts mount it and walk the tree in a child
// process, then turns the one string the child sends back into a map of names and contents. The
// device and the mount directory are locals declared before that call, so they outlast the child's
// use of them and are released on each return path. Nothing comes back when no device is attached
// or in_own_mounts gives nothing.
std::optional<TreeBytes> read_by_kernel(const std::filesystem::path& image, std::string& why) {
    namespace fs = std::filesystem;
    const LoopDevice device(image, true);
    if (device.device().empty()) {
        why = "this machine cannot make a loop device";
        return std::nullopt;
    }
    const TempDir place;
    const fs::path at = place.path();
    const auto sent = in_own_mounts(
        [&] {
            return ::mount(device.device().c_str(), at.c_str(), "vfat", MS_RDONLY,
                           "iocharset=utf8,codepage=437,shortname=mixed") == 0;
        },
        [&] {
            std::string out;
            for (const auto& e : fs::recursive_directory_iterator(at)) {
                const std::string name = fs::relative(e.path(), at).string();
                std::ostringstream bytes;
                if (!e.is_directory()) bytes << std::ifstream(e.path(), std::ios::binary).rdbuf();
                // The size goes ahead of the content because a file may hold NUL bytes, while a
                // name cannot.
                out += name + (e.is_directory() ? "/" : "") + '\0' +
                       std::to_string(bytes.str().size()) + '\0' + bytes.str();
            }
            ::umount(at.c_str());
            return out;
        },
        why);
    if (!sent) return std::nullopt;
    TreeBytes tree;
    // For A.TXT holding "hi", name_end is 5, size_end is 7, the content starts at 8 and the next
    // record at 10.
    for (std::size_t from = 0; from < sent->size();) {
        const std::size_t name_end = sent->find('\0', from);
        const std::size_t size_end = sent->find('\0', name_end + 1);
        const std::size_t size = std::stoul(sent->substr(name_end + 1, size_end - name_end - 1));
        tree[sent->substr(from, name_end - from)] = sent->substr(size_end + 1, size);
        from = size_end + 1 + size;
    }
    return tree;
}

}  // namespace testing_support
