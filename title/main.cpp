// tarnwick: the title program.
#include "services/program_main.hpp"
#include "title.hpp"

int main(int argc, char** argv) {
    return console::run_program(title::about, argc, argv, title::run);
}
