// See fat_image.hpp. The tools run without a shell, in the same isolated environment
// the disk services give them.
#include "fat_image.hpp"

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "sys/run_program.hpp"

namespace testing_support {
namespace {

console::ProgramRun tool(const std::string& program, const std::vector<std::string>& args) {
    console::ProgramRequest request;
    request.steps = {{program, args}};
    request.search_path = "/usr/sbin:/sbin:/usr/bin:/bin";
    request.env = {"PATH=/usr/sbin:/sbin:/usr/bin:/bin", "HOME=/dev/null", "MTOOLSRC=/dev/null",
                   "LC_ALL=C.UTF-8", "DEFAULT_CODEPAGE=437"};
    return console::run_program(request);
}

void must(const console::ProgramRun& run, const std::string& what) {
    if (!run.ok())
        throw std::runtime_error(what + " failed (status " + std::to_string(run.status) +
                                 ", errno " + std::to_string(run.start_errno) + "): " + run.errors);
}

}  // namespace

FatImage::FatImage(std::filesystem::path path, int kilobytes) : path_(std::move(path)) {
    must(tool("mkfs.fat", {"-C", str(), std::to_string(kilobytes)}), "mkfs.fat");
}

FatImage FatImage::existing(std::filesystem::path path) {
    return FatImage(std::move(path), AsItIs{});
}

void FatImage::put(const std::string& name, const std::string& content) const {
    const std::string source = str() + ".put";
    {
        FILE* f = std::fopen(source.c_str(), "wb");
        if (f == nullptr) throw std::runtime_error("cannot write " + source);
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    const auto run = tool("mcopy", {"-i", str(), source, "::/" + name});
    std::remove(source.c_str());
    must(run, "mcopy " + name);
}

void FatImage::put_all(const std::filesystem::path& dir,
                       const std::vector<std::string>& names) const {
    std::vector<std::string> args = {"-i", str()};
    for (const auto& name : names)
        args.push_back((dir / name).string());
    args.emplace_back("::/");
    must(tool("mcopy", args), "mcopy");
}

void FatImage::mkdir(const std::string& name) const {
    must(tool("mmd", {"-i", str(), "::/" + name}), "mmd " + name);
}

void FatImage::attrib(const std::string& name, const std::string& flag) const {
    must(tool("mattrib", {"-i", str(), flag, "::/" + name}), "mattrib " + name);
}

std::set<std::string> FatImage::names() const {
    const auto run = tool("mdir", {"-/", "-a", "-b", "-i", str(), "::/"});
    std::set<std::string> names;
    if (!run.ok()) return names;
    std::size_t at = 0;
    while (at < run.output.size()) {
        const std::size_t end = run.output.find('\n', at);
        std::string line = run.output.substr(at, end - at);
        at = end == std::string::npos ? run.output.size() : end + 1;
        if (line.starts_with("::/")) names.insert(line.substr(3));
    }
    return names;
}

std::string FatImage::read(const std::string& name) const {
    // mtools takes a name as a pattern; a backslash makes a character plain.
    std::string plain;
    for (char c : name) {
        if (c == '[' || c == ']' || c == '*' || c == '?') plain += '\\';
        plain += c;
    }
    const auto run = tool("mtype", {"-i", str(), "::/" + plain});
    return run.ok() ? run.output : "<missing>";
}

unsigned long long FatImage::bytes_free() const {
    const auto run = tool("mdir", {"-i", str(), "::/"});
    const auto end = run.output.find(" bytes free");
    if (end == std::string::npos) return 0;
    auto start = run.output.rfind('\n', end);
    std::string digits;
    for (auto i = start == std::string::npos ? 0 : start; i < end; ++i)
        if (run.output[i] >= '0' && run.output[i] <= '9') digits += run.output[i];
    return std::stoull(digits);
}

bool FatImage::clean(std::string& report) const {
    const auto run = tool("fsck.fat", {"-n", str()});
    report = run.output + run.errors;
    return run.ok();
}

}  // namespace testing_support
