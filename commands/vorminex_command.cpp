// The installed vorminex command: the program, started in the package directory.
#include "diskcmd.hpp"
#include "services/program_main.hpp"
#include "start_in_package_dir.hpp"

int main(int argc, char** argv) {
    if (const auto status = commands::start_in_package_dir(diskcmd::about.name, argc, argv))
        return *status;
    return console::run_program(diskcmd::about, argc, argv, diskcmd::run);
}
