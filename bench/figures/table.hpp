// The bench's tables: one row per figure with its reference, its goal and whether it was
// met, tables of detail after them, and what a figure is written as. Printed as text and
// as Markdown (docs/performance.md is made from the latter).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace figures {

struct Row {
    std::string measure;
    std::string ours;
    std::string reference;
    std::string goal;
    std::optional<bool> passed;  // nullopt: a figure for information, with no goal
    std::string note{};
};

struct Detail {
    std::string title;
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};

struct Tables {
    std::string machine;  // the machine, its load, the commit
    std::vector<Row> rows;
    std::vector<Detail> details;
};

std::string text_tables(const Tables& tables);
std::string markdown_tables(const Tables& tables);

// The processors, the kernel and the load average now.
std::string machine_description();
// The three load averages, as "1.05 0.75 1.00".
std::string load_average();

// Figures as the tables show them.
std::string ms(double seconds, int decimals = 2);
std::string bytes(std::size_t count);
std::string mib(long kib);

// The median, and "median (p25-p75)" in milliseconds where there are enough values.
double median(std::vector<double> values);
std::string spread(const std::vector<double>& seconds);

}  // namespace figures
