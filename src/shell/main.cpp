// zuvurud: compile a design, then simulate it on the screens or in a batch run.
#include "shell/shell.h"

int main(int argc, char** argv) { return velna::run_program(argc, argv); }
