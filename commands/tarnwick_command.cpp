// The installed tarnwick command: the program, started in the package directory.
#include "services/program_main.hpp"
#include "start_in_package_dir.hpp"
#include "title.hpp"

int main(int argc, char** argv) {
    if (const auto status = commands::start_in_package_dir(title::about.name, argc, argv))
        return *status;
    return console::run_program(title::about, argc, argv, title::run);
}
