// A drive held in memory, for the tests that hold every kind of drive to the same rules:
// the least a Volume can be, with 8.3 names, hidden files and names that differ only in
// case, which the rules must cope with on any drive.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "disk/volume.hpp"

namespace testing_support {

class MemoryDrive {
  public:
    // `path` as "SUB/NAME.TXT", its directories there already.
    void put(const std::string& path, const std::string& content, std::string short_name = {},
             bool hidden = false, bool read_only = false);
    void mkdir(const std::string& path);

    // Every name, as FatImage::names gives them ("SUB/", "SUB/INNER.TXT").
    std::set<std::string> names() const;
    // The content of `path`, or "<missing>".
    std::string read(const std::string& path) const;

    static constexpr unsigned long long bytes_free = 1234;

    // A Volume over this drive for one service call.
    std::unique_ptr<console::Volume> volume(const std::string& subject);

    struct Node {
        console::VolumeEntry entry;
        std::string content;
        bool hidden = false;
        std::vector<Node> children;
    };

  private:
    Node root_{{}, {}, false, {}};
};

}  // namespace testing_support
