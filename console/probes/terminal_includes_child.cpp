// Must fail to build: the terminal room does not see the child room above it.
#include "child/child_screen.hpp"
#include "terminal/terminal.hpp"
