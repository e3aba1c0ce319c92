// The installed tarnwick command: the program, started in the package directory.
#include "services/program_main.hpp"
#include "settle.hpp"
#include "title.hpp"

int main(int argc, char** argv) {
    if (const auto status = commands::settle(title::about.name, argc, argv)) return *status;
    return console::run_program(title::about, argc, argv, title::run);
}
