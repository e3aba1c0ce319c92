// Fuzzes the journal's reading: the input is a journal file. Reading must end and take
// nothing but a whole journal; one it takes, written again, is the very bytes read.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "disk/fat/fat_journal.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto journal = console::fat::decode_journal(bytes);
    if (!journal) return 0;
    const auto again = console::fat::encode_journal(*journal);
    std::vector<std::uint8_t> whole = again.body;
    whole.insert(whole.end(), again.checksum.begin(), again.checksum.end());
    fuzz::check(whole == std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
                "a journal read is the journal written");
    return 0;
}
