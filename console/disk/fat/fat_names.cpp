// See fat_names.hpp. The basis name follows the FAT's published algorithm: upper case
// (a-z alone), each character in the OEM code page (437) or `_`, blanks and leading
// periods dropped, up to eight characters before the first period and three after the
// last; where anything was lost on the way, or the basis is taken, a numeric tail.
#include "disk/fat/fat_names.hpp"

#include <algorithm>
#include <optional>

#include "disk/case_fold.hpp"
#include "disk/disk_error.hpp"
#include "text/cp437.hpp"

namespace console::fat {
namespace {

constexpr std::size_t most_long_name_units = 255;

// The code page 437 bytes an 8.3 name may not hold: those DOS refused there besides the
// ones no long name holds either.
constexpr std::string_view not_in_basis = "\"*+,./:;<=>?[\\]|";

std::u32string characters(std::string_view utf8, const std::string& subject) {
    std::u32string out;
    while (!utf8.empty()) {
        char32_t c = 0;
        const int n = decode_utf8(utf8, c);
        if (n <= 0) throw DiskError(err::bad_file_name, subject);
        out.push_back(c);
        utf8.remove_prefix(static_cast<std::size_t>(n));
    }
    return out;
}

std::u16string utf16(const std::u32string& chars) {
    std::u16string out;
    for (const char32_t c : chars) {
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    return out;
}

// The basis name's byte for `c`, or nothing where it has no 8.3 form.
int basis_byte(char32_t c) {
    if (c >= 'a' && c <= 'z') c -= 32;
    const int b = cp437_from_unicode(c);
    if (b < 0x20 || b == 0x7F) return -1;  // a control code's glyph stands for that code
    if (b < 0x80 && not_in_basis.find(static_cast<char>(b)) != std::string_view::npos) return -1;
    return b;
}

struct Basis {
    std::string base, extension;  // code page 437
    bool lossy = false;           // something was dropped, cut or made `_` on the way
};

Basis basis_of(const std::u32string& name) {
    Basis b;
    std::u32string kept;
    for (const char32_t c : name) {
        if (c == ' ') {
            b.lossy = true;
            continue;
        }
        kept.push_back(c);
    }
    std::size_t start = 0;
    while (start < kept.size() && kept[start] == '.')
        ++start;
    b.lossy = b.lossy || start > 0;
    const std::size_t first_dot = kept.find('.', start);
    const std::size_t last_dot = kept.rfind('.');
    if (first_dot != last_dot) b.lossy = true;
    const auto copy = [&](std::size_t from, std::size_t to, std::size_t most, std::string& out) {
        for (std::size_t i = from; i < to; ++i) {
            if (out.size() == most) {
                b.lossy = true;
                return;
            }
            const int byte = basis_byte(kept[i]);
            b.lossy = b.lossy || byte < 0;
            out.push_back(static_cast<char>(byte < 0 ? '_' : byte));
        }
    };
    copy(start, std::min(first_dot, kept.size()), 8, b.base);
    if (first_dot != std::u32string::npos) copy(last_dot + 1, kept.size(), 3, b.extension);
    return b;
}

std::array<std::uint8_t, 11> stored_from(const std::string& base, const std::string& extension) {
    std::array<std::uint8_t, 11> stored;
    stored.fill(' ');
    std::copy(base.begin(), base.end(), stored.begin());
    std::copy(extension.begin(), extension.end(), stored.begin() + 8);
    if (stored[0] == deleted_mark) stored[0] = kanji_e5;
    return stored;
}

// A name every DOS keeps for a device, with or without an extension.
bool device_name(const std::string& base) {
    static constexpr std::array<std::string_view, 4> devices = {"CON", "PRN", "AUX", "NUL"};
    if (std::find(devices.begin(), devices.end(), base) != devices.end()) return true;
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
           base[3] >= '1' && base[3] <= '9';
}

// Whether another entry holds the 8.3 name `stored`, or answers to it by its long name.
bool taken(const std::array<std::uint8_t, 11>& stored, std::span<const Entry* const> others) {
    const std::string shown = short_name_from(stored);
    const std::string shown_utf8 = cp437_to_utf8(shown);
    return std::any_of(others.begin(), others.end(), [&](const Entry* e) {
        return e->stored_name == stored || equal_ignoring_case(e->short_name, shown) ||
               equal_ignoring_case(e->long_name, shown_utf8);
    });
}

std::array<std::uint8_t, 11> with_tail(const Basis& b, std::span<const Entry* const> others,
                                       const std::string& subject) {
    for (unsigned n = 1; n < 1000000; ++n) {
        const std::string tail = "~" + std::to_string(n);
        const auto stored = stored_from(b.base.substr(0, 8 - tail.size()) + tail, b.extension);
        if (!taken(stored, others)) return stored;
    }
    throw DiskError(err::disk_full, subject);
}

// The case bits that show the 8.3 name `stored` as `typed` (code page 437): the same name
// but for the case of A-Z, each part in capitals or in small letters. Nothing where a part
// mixes them, or the names differ.
std::optional<std::uint8_t> case_flags_for(const std::array<std::uint8_t, 11>& stored,
                                           std::string_view typed) {
    if (!equal_ignoring_case(short_name_from(stored), typed)) return std::nullopt;
    std::uint8_t flags = 0;
    const auto part = [&](std::string_view letters, std::uint8_t bit) {
        const bool upper = std::any_of(letters.begin(), letters.end(),
                                       [](char c) { return c >= 'A' && c <= 'Z'; });
        const bool lower = std::any_of(letters.begin(), letters.end(),
                                       [](char c) { return c >= 'a' && c <= 'z'; });
        if (lower) flags |= bit;
        return !(upper && lower);
    };
    const auto dot = typed.find('.');
    const bool base_ok = part(typed.substr(0, dot), lower_case_base);
    const bool extension_ok =
        dot == std::string_view::npos || part(typed.substr(dot + 1), lower_case_extension);
    if (!base_ok || !extension_ok) return std::nullopt;
    return flags;
}

}  // namespace

NewName make_name(std::string_view typed, std::span<const Entry* const> others,
                  const std::array<std::uint8_t, 11>* keep, const std::string& subject) {
    std::u32string name = characters(typed, subject);
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.pop_back();
    if (name.empty() ||
        std::any_of(name.begin(), name.end(), [](char32_t c) { return !allowed_in_long_name(c); }))
        throw DiskError(err::bad_file_name, subject);
    NewName made;
    const std::u16string units = utf16(name);
    if (units.size() > most_long_name_units) throw DiskError(err::bad_file_name, subject);

    if (keep != nullptr) {
        made.stored = *keep;
    } else {
        const Basis b = basis_of(name);
        made.stored = stored_from(b.base, b.extension);
        if (b.lossy || device_name(b.base) || taken(made.stored, others))
            made.stored = with_tail(b, others, subject);
    }
    std::string as_typed;
    for (const char32_t c : name)
        append_utf8(as_typed, c);
    const auto flags = case_flags_for(made.stored, utf8_to_cp437(as_typed, '\0'));
    if (flags)
        made.case_flags = *flags;
    else
        made.long_name = units;
    return made;
}

std::string long_name_utf8(const NewName& name) {
    std::string out;
    const std::u16string& u = name.long_name;
    for (std::size_t i = 0; i < u.size(); ++i) {
        char32_t c = u[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < u.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (u[++i] - 0xDC00);
        append_utf8(out, c);
    }
    return out;
}

std::vector<std::array<std::uint8_t, record_bytes>> long_name_records(const NewName& name) {
    const std::size_t parts = (name.long_name.size() + units_per_part - 1) / units_per_part;
    const std::uint8_t checksum = short_name_checksum(name.stored);
    std::vector<std::array<std::uint8_t, record_bytes>> records;
    for (std::size_t part = parts; part >= 1; --part) {
        std::array<std::uint8_t, record_bytes> r{};
        r[0] = static_cast<std::uint8_t>(part | (part == parts ? last_part_flag : 0));
        r[11] = attribute::long_name_part;
        r[13] = checksum;
        for (std::size_t i = 0; i < units_per_part; ++i) {
            const std::size_t at = (part - 1) * units_per_part + i;
            // The name ends with a unit of 0 where it does not fill its last part, then 0xFFFF.
            const std::uint16_t unit = at < name.long_name.size()    ? name.long_name[at]
                                       : at == name.long_name.size() ? 0
                                                                     : 0xFFFF;
            r[long_name_unit_offsets[i]] = static_cast<std::uint8_t>(unit);
            r[long_name_unit_offsets[i] + 1] = static_cast<std::uint8_t>(unit >> 8);
        }
        records.push_back(r);
    }
    return records;
}

}  // namespace console::fat
