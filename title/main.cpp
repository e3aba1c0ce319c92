// tarnwick: the title program.
#include "services/program_main.hpp"
#include "title.hpp"

int main() {
    return console::run_program("tarnwick", title::run);
}
