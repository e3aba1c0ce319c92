// The file and disk services: sequential input on numbered channels, deleting, renaming
// and listing, all on names as a diskette user types them (`B:REPORT.WKS`, `..\DATA\X`).
// Every failure raises DiskError with the number the programs tell apart.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "drives.hpp"
#include "screen.hpp"

namespace console {

class Disk {
public:
    explicit Disk(DriveTable drives);
    ~Disk();
    Disk(const Disk&) = delete;
    Disk& operator=(const Disk&) = delete;

    const DriveTable& drives() const;

    // Opens the text file `name` for reading on `channel` (1-15).
    void open_input(int channel, std::string_view name);
    // The next item of the file on `channel`: items end at a comma or a line end.
    std::string read_item(int channel);
    // Closes `channel`; a closed channel is left as it is.
    void close_file(int channel);
    // Closes every open channel.
    void close_all();

    // Deletes one file.
    void delete_file(std::string_view name);
    // Gives a file or directory a new name; never replaces an existing one.
    void rename_file(std::string_view old_name, std::string_view new_name);
    // Writes the entries matching `pattern` on `screen` from the cursor on, every row
    // ended with end_line, then a summary row.
    void list_files(std::string_view pattern, Screen& screen);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace console
