// The "Is this correct" check of the erase and rename commands.
#include "diskcmd.hpp"
#include "text/keys.hpp"

namespace diskcmd {

bool name_is_correct(DiskCmd& p) {
    // Folded as at the menu, so Y and N count; Escape folds to ";" and is ignored.
    for (;;) {
        const std::string key = console::fold_key(p.con.wait_key());
        if (key == "y") return true;
        if (key == "n") return false;
    }
}

}  // namespace diskcmd
