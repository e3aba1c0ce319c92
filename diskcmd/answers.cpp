// Taking keys for the program's loops: polling until a key comes, and the one loop of
// the yes/no questions.
#include "diskcmd.hpp"
#include "text/keys.hpp"

namespace diskcmd {

// Spins on poll_key as the old loops did; the poll itself sleeps once nothing changes.
std::string next_polled_key(Console& con) {
    std::string key;
    while (key.empty())
        key = con.poll_key();
    return key;
}

bool answer_yes_no(DiskCmd& program, Question question) {
    for (;;) {
        const std::string key = question == Question::disk_ready ? next_polled_key(program.con)
                                                                 : program.con.wait_key();
        if (question == Question::disk_ready && key == console::key_escape) return false;
        // Folded as at the menu: only y and Y fold to "y", only n and N to "n". Escape folds
        // to ";", which answers nothing.
        const std::string folded = console::fold_key(key);
        if (folded == "y") return true;
        if (folded == "n") return false;
    }
}

}  // namespace diskcmd
