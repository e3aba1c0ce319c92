// See image_bytes.hpp. A look holds a few pieces (the system area, a directory's clusters,
// the runs a journal names), so they are searched in turn.
#include "disk/fat/image_bytes.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "disk/host_errors.hpp"

namespace console::fat {

// What lies past the image's end reads as zeros: the verdict says when the file system
// claims more than the image holds.
void read_image_into(int fd, std::uint64_t image_bytes, std::uint64_t offset,
                     std::span<std::uint8_t> into, const std::string& subject) {
    const std::uint64_t available =
        offset >= image_bytes ? 0 : std::min<std::uint64_t>(into.size(), image_bytes - offset);
    std::uint64_t done = 0;
    while (done < available) {
        const ssize_t got =
            ::pread(fd, into.data() + done, available - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) raise_host_error(errno, subject);
        if (got == 0) break;  // the image got shorter meanwhile: the rest reads as zeros
        done += static_cast<std::uint64_t>(got);
    }
    std::fill(into.begin() + static_cast<std::ptrdiff_t>(done), into.end(), 0);
}

std::vector<std::uint8_t> read_image_bytes(int fd, std::uint64_t image_bytes, std::uint64_t offset,
                                           std::uint64_t length, const std::string& subject) {
    std::vector<std::uint8_t> bytes(length);
    read_image_into(fd, image_bytes, offset, bytes, subject);
    return bytes;
}

ImageBytes::ImageBytes(int fd, std::uint64_t image_bytes, std::string subject)
    : fd_(fd), image_bytes_(image_bytes), subject_(std::move(subject)) {}

const ImageBytes::Piece* ImageBytes::holding(std::uint64_t offset, std::uint64_t length) const {
    for (const Piece& p : pieces_)
        if (offset >= p.offset && offset - p.offset <= p.bytes.size() &&
            length <= p.bytes.size() - (offset - p.offset))
            return &p;
    return nullptr;
}

const ImageBytes::Piece& ImageBytes::read(std::uint64_t offset, std::uint64_t length) {
    Piece p{offset, read_image_bytes(fd_, image_bytes_, offset, length, subject_)};
    pieces_.push_back(std::move(p));
    return pieces_.back();
}

std::span<const std::uint8_t> ImageBytes::at(std::uint64_t offset, std::uint64_t length) {
    const Piece* p = holding(offset, length);
    if (p == nullptr) p = &read(offset, length);
    return std::span<const std::uint8_t>(p->bytes).subspan(offset - p->offset, length);
}

void ImageBytes::read_ahead(std::vector<Stretch> wanted) {
    // What lies past the image's end is no one read's: at() takes it alone, as zeros.
    std::erase_if(wanted, [&](const Stretch& s) {
        return s.offset > image_bytes_ || s.length > image_bytes_ - s.offset ||
               has(s.offset, s.length);
    });
    std::sort(wanted.begin(), wanted.end(),
              [](const Stretch& a, const Stretch& b) { return a.offset < b.offset; });
    for (std::size_t i = 0; i < wanted.size();) {
        const std::uint64_t from = wanted[i].offset;
        std::uint64_t to = from + wanted[i].length;
        for (++i; i < wanted.size() && wanted[i].offset <= to; ++i)
            to = std::max<std::uint64_t>(to, wanted[i].offset + wanted[i].length);
        read(from, to - from);
    }
}

bool ImageBytes::finds_as(const ImageBytes& earlier) {
    if (earlier.image_bytes_ != image_bytes_) return false;
    std::vector<Stretch> stretches;
    for (const Piece& p : earlier.pieces_)
        stretches.push_back({p.offset, static_cast<std::uint32_t>(p.bytes.size())});
    read_ahead(stretches);
    for (const Piece& p : earlier.pieces_) {
        const auto now = at(p.offset, p.bytes.size());
        if (!std::equal(now.begin(), now.end(), p.bytes.begin(), p.bytes.end())) return false;
    }
    return true;
}

}  // namespace console::fat
