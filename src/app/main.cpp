/*
 * Hands the process arguments to RunTrovela and returns its exit code.
 */
#include "app/program.h"

int main(int argc, char** argv) {
    return trovela::RunTrovela(argc, argv);
}
