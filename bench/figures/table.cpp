// See table.hpp.
#include "table.hpp"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace figures {
namespace {

// Lays out finished strings as one report, in aligned plain text or in Markdown, and writes
// numbers as the strings that go into it. Both reports take the same path: main_cells turns the
// rows into plain cells under main_header, a table function sets them out, the detail tables
// follow and the notes come last. Figures have to be formatted before they are put in a row, since
// column widths are taken from the final text. Nothing is kept between calls.
const std::vector<std::string> main_header = {"measure", "ours", "reference", "goal", "result"};

// The order of the cells must follow main_header. The note is left out here, as notes() prints it
// below the tables.
std::vector<std::vector<std::string>> main_cells(const std::vector<Row>& rows) {
    std::vector<std::vector<std::string>> cells;
    for (const Row& r : rows)
        cells.push_back({r.measure, r.ours, r.reference, r.goal,
                         !r.passed   ? "-"
                         : *r.passed ? "pass"
                                     : "FAIL"});
    return cells;
}

std::string text_table(const std::vector<std::string>& header,
                       const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> widths;
    for (const std::string& h : header)
        widths.push_back(h.size());
    for (const auto& row : rows)
        for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    auto line = [&](const std::vector<std::string>& values) {
        std::string out;
        for (std::size_t i = 0; i < values.size(); ++i) {
            out += values[i];
            // The last cell gets no padding, so lines don't end in blanks. A width is the longest
            // cell in bytes: "n/a" in a column 9 wide is followed by 9 - 3 + 2 = 8 blanks.
            if (i + 1 < values.size()) out += std::string(widths[i] - values[i].size() + 2, ' ');
        }
        return out + "\n";
    };
    std::vector<std::string> rule;
    for (std::size_t w : widths)
        rule.emplace_back(w, '-');
    std::string out = line(header) + line(rule);
    for (const auto& row : rows)
        out += line(row);
    return out;
}

std::string markdown_table(const std::vector<std::string>& header,
                           const std::vector<std::vector<std::string>>& rows) {
    auto line = [](const std::vector<std::string>& values) {
        std::string out = "|";
        for (const std::string& v : values) {
            std::string escaped;
            for (char c : v) {
                // A bare bar would end the cell early, so "a|b" is written as "a\|b".
                if (c == '|') escaped += '\\';
                escaped += c;
            }
            out += " " + escaped + " |";
        }
        return out + "\n";
    };
    // The lone bar opens the delimiter row that Markdown needs under the header; two columns give
    // "|---|---|".
    std::string out = line(header) + "|";
    for (std::size_t i = 0; i < header.size(); ++i)
        out += "---|";
    out += "\n";
    for (const auto& row : rows)
        out += line(row);
    return out;
}

std::string notes(const std::vector<Row>& rows, const char* bullet) {
    std::string out;
    for (const Row& r : rows)
        if (!r.note.empty()) out += bullet + r.measure + ": " + r.note + "\n";
    return out;
}

const char* const legend =
    "Times are medians, with the middle half of the runs (25th-75th percentile) in brackets "
    "where there are enough runs.";

// The pattern must take an int precision and then a double, as "%.*f" does. Text beyond 63
// characters is cut.
std::string format(const char* pattern, double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, decimals, value);
    return text;
}

}  // namespace

std::string text_tables(const Tables& t) {
    std::string out = "machine: " + t.machine + "\n" + legend + "\n\n" +
                      text_table(main_header, main_cells(t.rows));
    for (const Detail& d : t.details)
        out += "\n" + d.title + "\n" + text_table(d.header, d.rows);
    // Gathered first, so that the heading appears only when some row has a note.
    const std::string said = notes(t.rows, "  ");
    if (!said.empty()) out += "\nnotes:\n" + said;
    return out;
}

std::string markdown_tables(const Tables& t) {
    std::string out = "Machine: " + t.machine + "\n\n" + legend + "\n\n" +
                      markdown_table(main_header, main_cells(t.rows));
    for (const Detail& d : t.details)
        out += "\n" + d.title + ":\n\n" + markdown_table(d.header, d.rows);
    const std::string said = notes(t.rows, "- ");
    if (!said.empty()) out += "\n" + said;
    return out;
}

std::string load_average() {
    double load[3] = {0, 0, 0};
    // A count below 3, or -1 on failure, means not all the averages were filled in.
    if (::getloadavg(load, 3) != 3) return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

std::string machine_description() {
    std::string model = "unknown";
    std::ifstream cpuinfo("/proc/cpuinfo");
    // The first match is enough, as the line is repeated for each processor. Without a match, or
    // without the file, the model stays "unknown".
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.starts_with("model name")) {
            const auto colon = line.find(':');
            model = line.substr(line.find_first_not_of(" \t", colon + 1));
            break;
        }
    }
    utsname names{};
    ::uname(&names);
    return std::to_string(::sysconf(_SC_NPROCESSORS_ONLN)) + " processors online, " + model +
           ", Linux " + names.release + ", load average " + load_average();
}

std::string ms(double seconds, int decimals) {
    return format("%.*f ms", seconds * 1e3, decimals);
}

std::string bytes(std::size_t count) {
    return std::to_string(count) + " B";
}

std::string mib(long kib) {
    return format("%.*f MiB", static_cast<double>(kib) / 1024, 1);
}

// Takes a copy, so sorting leaves the caller's order alone. An even count averages the middle two:
// 4, 1, 3, 2 gives 2.5.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Below four values only the median is written. For 1, 2, 3, 4 and 5 ms, half is 2, the quartiles
// are 1.5 and 4.5, and the result is "3.00 ms (1.50-4.50)"; the middle value of an odd count
// belongs to neither half.
std::string spread(const std::vector<double>& seconds) {
    if (seconds.size() < 4) return ms(median(seconds));
    std::vector<double> sorted = seconds;
    std::sort(sorted.begin(), sorted.end());
    // The quartiles as the middle of each half.
    const std::size_t half = sorted.size() / 2;
    const double low = median({sorted.begin(), sorted.begin() + static_cast<long>(half)});
    const double high = median({sorted.end() - static_cast<long>(half), sorted.end()});
    return ms(median(sorted)) + " (" + format("%.*f", low * 1e3, 2) + "-" +
           format("%.*f", high * 1e3, 2) + ")";
}

}  // namespace figures
