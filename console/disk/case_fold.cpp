// See case_fold.hpp. Names in one directory often share a long beginning, so the
// order compares eight bytes at a time while they fold the same.
#include "disk/case_fold.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace console {
namespace {

constexpr std::uint64_t each_byte(std::uint8_t b) {
    return 0x0101010101010101ULL * b;
}

// fold_case on eight bytes at once. Bytes from 128 on have their top bit masked off
// first, so no sum carries into the next byte, and are then left out.
std::uint64_t fold8(std::uint64_t x) {
    const std::uint64_t low = x & each_byte(0x7F);
    const std::uint64_t from_a = low + each_byte(0x80 - 'A');        // top bit: >= 'A'
    const std::uint64_t past_z = low + each_byte(0x80 - ('Z' + 1));  // top bit: > 'Z'
    const std::uint64_t upper = from_a & ~past_z & ~x & each_byte(0x80);
    return x | (upper >> 2);  // 0x80 >> 2 is the 32 between A and a
}

std::uint64_t load8(const char* p) {
    std::uint64_t x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

int sign(int n) {
    return (n > 0) - (n < 0);
}

}  // namespace

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return fold_case(x) == fold_case(y);
           });
}

int compare_ignoring_case(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t i = 0;
    for (; i + 8 <= common; i += 8) {
        const std::uint64_t x = load8(a.data() + i);
        const std::uint64_t y = load8(b.data() + i);
        if (x != y && fold8(x) != fold8(y)) break;
    }
    for (; i < common; ++i) {
        const auto x = static_cast<unsigned char>(fold_case(a[i]));
        const auto y = static_cast<unsigned char>(fold_case(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    // Equal after folding: by byte value, so "B" comes before "b".
    return common == 0 ? 0 : sign(std::memcmp(a.data(), b.data(), common));
}

bool less_ignoring_case(std::string_view a, std::string_view b) {
    return compare_ignoring_case(a, b) < 0;
}

}  // namespace console
