// What a program's bytes to its terminal ask of it: the control sequences that only some
// terminal families carry out as the frame writer means them.
#pragma once

#include <string_view>

namespace testing_support {

// Erases (EL, ED, ECH) in `bytes`, the clear in plain attributes ("\e[0m\e[2J") left out:
// a terminal that erases to its own default colour shows each of them wrong.
int erases_but_the_clear(std::string_view bytes);

// Repeats of the last character (CSI n b).
int repeats(std::string_view bytes);

// SGR parameters 90-97 and 100-107, which a terminal of 8 colours does not have.
int bright_colour_codes(std::string_view bytes);

}  // namespace testing_support
