// vorminex: the disk-command program.
#include "diskcmd.hpp"
#include "services/program_main.hpp"

int main(int argc, char** argv) {
    return console::run_program(diskcmd::about, argc, argv, diskcmd::run);
}
