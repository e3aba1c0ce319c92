// See listing.hpp.
#include "disk/listing.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "disk/case_fold.hpp"
#include "disk/disk_error.hpp"
#include "disk/wildcard.hpp"
#include "text/cp437.hpp"
#include "text/printable.hpp"

namespace console {
namespace {

constexpr int column_gap = 2;

struct Entry {
    std::string name;
    bool directory = false;
};

// The listing's order: names folded, then by byte value; a directory after a file of
// the very same name (a source may hold both).
int order(std::string_view a, bool a_directory, std::string_view b, bool b_directory) {
    const int names = compare_ignoring_case(a, b);
    return names != 0 ? names : int{a_directory} - int{b_directory};
}

bool before(const Entry& a, const Entry& b) {
    return order(a.name, a.directory, b.name, b.directory) < 0;
}

// What one pass over the entries keeps: their count, the widest (every name sets the
// column width) and, in a bounded heap, the last ones in the listing's order, as many
// as can still be on the screen when the listing ends. The memory does not grow with
// the directory.
class LastEntries {
  public:
    explicit LastEntries(std::size_t capacity) : capacity_(capacity) {}

    void add(std::string_view name, bool directory) {
        ++count_;
        widest_ = std::max(widest_, name.size() + (directory ? 1 : 0));
        // The heap's front is the first in order of those kept: an entry before it
        // cannot be on the last screen.
        auto later = [](const Entry& a, const Entry& b) { return before(b, a); };
        if (kept_.size() < capacity_) {
            kept_.push_back({std::string(name), directory});
            std::push_heap(kept_.begin(), kept_.end(), later);
            return;
        }
        const Entry& first = kept_.front();
        if (order(first.name, first.directory, name, directory) >= 0) return;
        std::pop_heap(kept_.begin(), kept_.end(), later);
        // The entry that leaves gives its string to the one that comes: no allocation.
        kept_.back().name.assign(name);
        kept_.back().directory = directory;
        std::push_heap(kept_.begin(), kept_.end(), later);
    }

    std::size_t count() const { return count_; }
    std::size_t widest() const { return widest_; }
    // The `n` last entries (n at most the capacity), in order.
    std::vector<Entry> last(std::size_t n) {
        std::sort(kept_.begin(), kept_.end(), before);
        kept_.erase(kept_.begin(), kept_.end() - static_cast<std::ptrdiff_t>(n));
        return std::move(kept_);
    }

  private:
    std::size_t capacity_;
    std::size_t count_ = 0;
    std::size_t widest_ = 0;
    std::vector<Entry> kept_;
};

bool plain_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// A name listed_name leaves as it is.
bool shows_as_it_is(std::string_view host) {
    return std::all_of(host.begin(), host.end(),
                       [](char c) { return c >= 0x20 && c < 0x7F && c != '\\' && c != ':'; });
}

}  // namespace

std::string listed_name(std::string_view host) {
    // Controls and broken UTF-8 by the rule every host text is shown by, then the
    // characters code page 437 lacks.
    std::string shown = plain_ascii(host) ? std::string(host) : utf8_to_cp437(printable(host));
    std::replace_if(
        shown.begin(), shown.end(), [](char c) { return c == '\\' || c == ':'; }, '?');
    return shown;
}

void write_entries(const EntrySource& source, std::string_view mask, const ListingRows& rows,
                   const std::function<unsigned long long()>& bytes_free,
                   const std::string& subject) {
    const int usable = rows.width - 1;
    // At most this many names fit a row (names of one character), so at most this many
    // entries can be on the screen in the rows above the summary.
    const int most_per_row = std::max(1, (usable + column_gap) / (1 + column_gap));
    const int listing_rows = std::max(1, rows.visible_rows - 1);
    LastEntries entries(static_cast<std::size_t>(most_per_row) * listing_rows);
    std::string converted;
    source([&](std::string_view name, bool directory) {
        // Hidden on the host: not worth converting.
        if (name.empty() || name.front() == '.') return;
        // Most names show as they are: no copy for them.
        std::string_view shown = name;
        if (!shows_as_it_is(name)) {
            converted = listed_name(name);
            shown = converted;
        }
        if (!mask.empty() && !matches_pattern(mask, shown)) return;
        entries.add(shown, directory);
    });
    const std::size_t count = entries.count();
    if (count == 0) throw DiskError(err::file_not_found, subject);

    const int widest = std::clamp(static_cast<int>(entries.widest()), 1, usable);
    const int per_row = std::max(1, (usable + column_gap) / (widest + column_gap));
    const std::size_t per = static_cast<std::size_t>(per_row);
    // Only the last rows can still be seen; the rows before them would have scrolled
    // away, and the screen ends the same without them.
    const std::size_t all_rows = (count + per - 1) / per;
    const std::size_t shown_rows = std::min(all_rows, static_cast<std::size_t>(listing_rows));
    const std::vector<Entry> last = entries.last(count - (all_rows - shown_rows) * per);

    std::string row;
    std::string shown;
    int in_row = 0;
    for (const Entry& e : last) {
        shown.assign(e.name);
        if (e.directory) shown += directory_mark;
        if (static_cast<int>(shown.size()) > widest) {
            // Too long for the screen: cut, and say so with the last character.
            shown.resize(static_cast<std::size_t>(widest));
            shown.back() = '>';
        }
        if (in_row > 0) row.append(static_cast<std::size_t>(column_gap), ' ');
        row += shown;
        if (++in_row < per_row && &e != &last.back()) {
            row.append(static_cast<std::size_t>(widest) - shown.size(), ' ');
            continue;
        }
        rows.row(row);
        row.clear();
        in_row = 0;
    }
    rows.row(std::to_string(count) + " File(s)  " + std::to_string(bytes_free()) + " bytes free");
}

void write_listing(Volume& volume, const Dir& dir, std::string_view mask, const ListingRows& rows,
                   const std::string& subject) {
    const EntrySource from_volume = [&](const std::function<ListedEntry>& each) {
        volume.list(dir, [&](const VolumeEntry& entry) { each(entry.name, entry.directory); });
    };
    write_entries(
        from_volume, mask, rows, [&] { return volume.bytes_free(dir); }, subject);
}

}  // namespace console
