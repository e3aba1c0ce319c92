// The installed vorminex command: the program, started in the package directory.
#include "diskcmd.hpp"
#include "services/program_main.hpp"
#include "settle.hpp"

int main(int argc, char** argv) {
    if (const auto status = commands::settle(diskcmd::about.name, argc, argv)) return *status;
    return console::run_program(diskcmd::about, argc, argv, diskcmd::run);
}
