/*
 * Passes the command line on and makes the run's status the process's exit status.
 */
#include "run/program.h"

int main(int argc, char** argv) { return mirel::cli::run(argc, argv); }
