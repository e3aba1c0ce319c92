// What one look at a diskette reads: any stretch asked for holds the diskette's bytes,
// whichever earlier reads it lies in, across or past them, zeros past the image's end; and
// a later look tells whether it finds the diskette as an earlier one read it.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "disk/fat/image_bytes.hpp"
#include "sys/fd.hpp"

namespace {

using console::fat::ImageBytes;
using console::fat::Stretch;

constexpr std::uint64_t size = 8192;

class Look : public ::testing::Test {
  protected:
    Look() : fd(::memfd_create("image", MFD_CLOEXEC)), bytes(size) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
        EXPECT_EQ(::pwrite(fd.get(), bytes.data(), bytes.size(), 0),
                  static_cast<ssize_t>(bytes.size()));
    }
    // What the image holds from `offset`, zeros past its end.
    std::vector<std::uint8_t> expected(std::uint64_t offset, std::uint64_t length) const {
        std::vector<std::uint8_t> out(length, 0);
        for (std::uint64_t i = 0; i < length && offset + i < size; ++i)
            out[i] = bytes[offset + i];
        return out;
    }
    console::UniqueFd fd;
    std::vector<std::uint8_t> bytes;
};

TEST_F(Look, EveryStretchHoldsTheDisketteBytes) {
    const struct {
        const char* name;
        std::vector<std::vector<Stretch>> reads_before;  // each one read_ahead
        Stretch asked;
    } cases[] = {
        {"nothing read before", {}, {100, 50}},
        {"inside one read", {{{0, 4096}}}, {1000, 512}},
        {"the last bytes of a read", {{{0, 4096}}}, {3584, 512}},
        {"across two reads", {{{0, 512}}, {{512, 512}}}, {256, 512}},
        {"runs that overlap, read as one", {{{0, 1024}, {512, 1024}, {1536, 512}}}, {900, 1100}},
        {"past the end of a read", {{{0, 512}}}, {256, 1024}},
        {"past the image's end", {{{7680, 512}}}, {7936, 1024}},
        {"all past the image's end", {}, {9000, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBytes look(fd.get(), size, "image");
        for (const auto& read : c.reads_before) {
            look.read_ahead(read);
            for (const Stretch& s : read) {
                const auto got = look.at(s.offset, s.length);
                EXPECT_EQ(std::vector<std::uint8_t>(got.begin(), got.end()),
                          expected(s.offset, s.length));
            }
        }
        const auto got = look.at(c.asked.offset, c.asked.length);
        EXPECT_EQ(std::vector<std::uint8_t>(got.begin(), got.end()),
                  expected(c.asked.offset, c.asked.length));
    }
}

// A look that reuses what an earlier one made must find every byte that one read.
TEST_F(Look, ALaterLookFindsTheDisketteAsAnEarlierOneReadIt) {
    ImageBytes earlier(fd.get(), size, "image");
    earlier.read_ahead({{0, 1024}, {4096, 512}});
    EXPECT_TRUE(ImageBytes(fd.get(), size, "image").finds_as(earlier));
    EXPECT_FALSE(ImageBytes(fd.get(), size + 512, "image").finds_as(earlier));

    const std::uint8_t changed = static_cast<std::uint8_t>(bytes[4607] ^ 1);
    ASSERT_EQ(::pwrite(fd.get(), &changed, 1, 4607), 1);
    EXPECT_FALSE(ImageBytes(fd.get(), size, "image").finds_as(earlier));
    ASSERT_EQ(::pwrite(fd.get(), &changed, 1, 6000), 1);  // where the earlier look read nothing
    ASSERT_EQ(::pwrite(fd.get(), &bytes[4607], 1, 4607), 1);
    EXPECT_TRUE(ImageBytes(fd.get(), size, "image").finds_as(earlier));
}

}  // namespace
