// A temporary directory tree for a test, removed at the end.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

    // Writes `content` to `relative` (parents made as needed) and returns its path.
    std::filesystem::path write(const std::string& relative, const std::string& content) const;
    // The content of `relative`, or "" when it cannot be read.
    std::string read(const std::string& relative) const;
    bool exists(const std::string& relative) const;
    std::filesystem::path mkdir(const std::string& relative) const;

  private:
    std::filesystem::path path_;
};

}  // namespace testing_support
