// menu: the stand-in systems menu.
#include "services/program_main.hpp"
#include "systems_menu.hpp"

int main() {
    return console::run_program("menu", stand_ins::systems_menu);
}
