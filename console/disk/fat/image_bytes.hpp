// The bytes of a diskette read through a descriptor, bounded by the image's size, and what
// one look at a diskette has read of it, kept so that the look reads each stretch once and
// stretches that follow each other in one read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace console::fat {

// A stretch of the diskette.
struct Stretch {
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
};

// `length` bytes from `offset` of the image of `image_bytes` open on `fd`; what lies past
// its end reads as zeros. A failing read raises its host number.
std::vector<std::uint8_t> read_image_bytes(int fd, std::uint64_t image_bytes, std::uint64_t offset,
                                           std::uint64_t length, const std::string& subject);
// The same into `into`, as many bytes as it holds.
void read_image_into(int fd, std::uint64_t image_bytes, std::uint64_t offset,
                     std::span<std::uint8_t> into, const std::string& subject);

// What one look at the diskette open on `fd` reads. While the look lasts the diskette holds
// what was read (the look holds the lock, or writes nothing meanwhile), so nothing is read
// twice; a look after a write is a new one.
class ImageBytes {
  public:
    ImageBytes(int fd, std::uint64_t image_bytes, std::string subject);
    ImageBytes(const ImageBytes&) = delete;
    ImageBytes& operator=(const ImageBytes&) = delete;

    // `length` bytes from `offset`, read now unless an earlier read took them; the view
    // lasts as long as this does. A failing read raises its host number.
    std::span<const std::uint8_t> at(std::uint64_t offset, std::uint64_t length);
    // Whether an earlier read took all of the `length` bytes from `offset`.
    bool has(std::uint64_t offset, std::uint64_t length) const {
        return holding(offset, length) != nullptr;
    }
    // Reads what of `wanted` no earlier read took, each run of stretches that follow or
    // overlap each other in one read.
    void read_ahead(std::vector<Stretch> wanted);

    // Whether this look finds the diskette holding what the look `earlier` read, read in
    // the same stretches.
    bool finds_as(const ImageBytes& earlier);

    int fd() const { return fd_; }
    std::uint64_t image_bytes() const { return image_bytes_; }
    const std::string& subject() const { return subject_; }

  private:
    struct Piece {
        std::uint64_t offset = 0;
        std::vector<std::uint8_t> bytes;
    };
    const Piece* holding(std::uint64_t offset, std::uint64_t length) const;
    const Piece& read(std::uint64_t offset, std::uint64_t length);

    int fd_;
    std::uint64_t image_bytes_;
    std::string subject_;
    std::vector<Piece> pieces_;  // a piece's bytes stay where they are as pieces are added
};

}  // namespace console::fat
