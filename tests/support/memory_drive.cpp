// See memory_drive.hpp.
#include "memory_drive.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "disk/disk_error.hpp"

namespace testing_support {
namespace {

using console::Dir;
using console::DiskError;
using console::VolumeEntry;
using Node = MemoryDrive::Node;

// Keeps a drive as a tree of nodes, each owning its children by value, and serves it through two
// doors: the MemoryDrive methods, with which a test fills and inspects the tree, and a
// MemoryVolume, which works on that same tree by reference. Paths are split into parts and walked
// down from the root before anything is read or changed. Because nodes lie directly in vectors,
// adding or erasing a child can invalidate references and iterators to its siblings and all below
// them.
std::vector<Node>::iterator child(Node& dir, const std::string& key) {
    return std::find_if(dir.children.begin(), dir.children.end(),
                        [&](const Node& n) { return n.entry.key() == key; });
}

// An empty `dir` gives the root itself. A part that is absent, or that names a file, throws
// path_not_found, with `subject` as the name to report.
Node& at(Node& root, const Dir& dir, const std::string& subject) {
    Node* here = &root;
    for (const auto& key : dir) {
        const auto next = child(*here, key);
        if (next == here->children.end() || !next->entry.directory)
            throw DiskError(console::err::path_not_found, subject);
        here = &*next;
    }
    return *here;
}

// "SUB/A.TXT" gives "SUB" and "A.TXT". The end is capped at the size when no slash is left, so
// `from` then passes the size and the loop stops. An empty path still gives one empty part, so
// callers may use back().
Dir split(const std::string& path) {
    Dir parts;
    for (std::size_t from = 0; from <= path.size();) {
        const std::size_t end = std::min(path.find('/', from), path.size());
        parts.push_back(path.substr(from, end - from));
        from = end + 1;
    }
    return parts;
}

void walk(const Node& dir, const std::string& prefix, std::set<std::string>& names) {
    for (const auto& n : dir.children) {
        const std::string name = prefix + n.entry.name + (n.entry.directory ? "/" : "");
        names.insert(name);
        walk(n, name, names);
    }
}

// Holds a reference to the drive's root, so the MemoryDrive must outlive it and changes made
// through either show in both.
class MemoryVolume : public console::Volume {
  public:
    MemoryVolume(Node& root, std::string subject) : root_(root), subject_(std::move(subject)) {}

    void list(const Dir& dir, const console::EntryVisitor& each) override {
        for (const auto& n : at(root_, dir, subject_).children)
            if (!n.hidden) each(n.entry);
    }
    // Unlike list, this does not leave out hidden files.
    std::vector<VolumeEntry> matching(const Dir& dir, const std::string& name) override {
        std::vector<VolumeEntry> found;
        for (const auto& n : at(root_, dir, subject_).children)
            if (console::answers_to(n.entry, name)) found.push_back(n.entry);
        return found;
    }
    console::UniqueFd open_read(const Dir& dir, const VolumeEntry& file) override {
        const std::string& content = child(at(root_, dir, subject_), file.key())->content;
        console::UniqueFd fd(::memfd_create("memory-drive", MFD_CLOEXEC));
        // Writing leaves the offset at the end, so it is set back to 0 for the reader to start at
        // the first byte. The descriptor holds a copy, so later changes to the node do not reach
        // it.
        if (!console::write_all(fd.get(), content) || ::lseek(fd.get(), 0, SEEK_SET) != 0)
            throw DiskError(console::err::unmapped_failure, subject_);
        return fd;
    }
    void remove(const Dir& dir, const VolumeEntry& file) override {
        Node& parent = at(root_, dir, subject_);
        parent.children.erase(child(parent, file.key()));
    }
    void rename(const Dir& from, const VolumeEntry& entry, const Dir& to,
                const std::string& name) override {
        Node& target = at(root_, to, subject_);
        // The new name may clash with a long or a short name in the target directory. The entry
        // being renamed is left out of the check when it stays in its directory, so it can take a
        // name it already answers to.
        for (const auto& n : target.children)
            if ((n.entry.name == name || n.entry.short_name == name) &&
                !(&target == &at(root_, from, subject_) && n.entry.key() == entry.key()))
                throw DiskError(console::err::file_exists, subject_);
        Node& source = at(root_, from, subject_);
        const auto it = child(source, entry.key());
        // Moved out before the erase, which destroys the node in the vector.
        Node moved = std::move(*it);
        source.children.erase(it);
        moved.entry.name = name;
        moved.entry.short_name.clear();
        // The target is looked up again because the erase may have shifted it: with X.TXT and SUB
        // in the root, moving X.TXT into SUB slides SUB from index 1 to 0, and `target` would no
        // longer refer to it.
        at(root_, to, subject_).children.push_back(std::move(moved));
    }
    unsigned long long bytes_free(const Dir&) override { return MemoryDrive::bytes_free; }
    bool dos_names() const override { return true; }

  private:
    Node& root_;
    std::string subject_;
};

}  // namespace

void MemoryDrive::put(const std::string& path, const std::string& content, std::string short_name,
                      bool hidden, bool read_only) {
    Dir parts = split(path);
    const std::string name = parts.back();
    parts.pop_back();
    Node node;
    node.entry.name = name;
    node.entry.short_name = std::move(short_name);
    node.content = content;
    node.hidden = hidden;
    node.entry.read_only = read_only;
    // Appends without looking for the same name; after two puts of one path, read finds the first.
    at(root_, parts, path).children.push_back(std::move(node));
}

void MemoryDrive::mkdir(const std::string& path) {
    Dir parts = split(path);
    Node node;
    node.entry.name = parts.back();
    node.entry.directory = true;
    parts.pop_back();
    at(root_, parts, path).children.push_back(std::move(node));
}

std::set<std::string> MemoryDrive::names() const {
    std::set<std::string> names;
    walk(root_, "", names);
    return names;
}

std::string MemoryDrive::read(const std::string& path) const {
    const Node* here = &root_;
    for (const auto& part : split(path)) {
        // Compares the name exactly as stored, not by key() as the volume does, so a test sees the
        // precise spelling.
        const auto next = std::find_if(here->children.begin(), here->children.end(),
                                       [&](const Node& n) { return n.entry.name == part; });
        if (next == here->children.end()) return "<missing>";
        here = &*next;
    }
    return here->content;
}

std::unique_ptr<console::Volume> MemoryDrive::volume(const std::string& subject) {
    return std::make_unique<MemoryVolume>(root_, subject);
}

}  // namespace testing_support
