// vorminex: the disk-command program.
#include "diskcmd.hpp"
#include "services/program_main.hpp"

int main() {
    return console::run_program("vorminex", diskcmd::run);
}
