// Bytes read from a terminal but not used, put back into its input queue for whoever
// reads it next (the program this one is replaced by).
#pragma once

#include <string_view>

namespace console {

// Gives `unread` back to the terminal on `fd`, in the order typed, ahead of what still
// waits there. The first push tells whether the kernel allows it at all; where it does
// not, those bytes are lost and nothing else is touched.
void give_back_unread(int fd, std::string_view unread);

}  // namespace console
