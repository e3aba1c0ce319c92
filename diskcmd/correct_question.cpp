// The "Is this correct" check of the erase and rename commands.
#include "diskcmd.hpp"

namespace diskcmd {

bool name_is_correct(DiskCmd& program) {
    return answer_yes_no(program, Question::name_correct);
}

}  // namespace diskcmd
