#pragma once

namespace mirel::cli {

// The whole run: parse the command line, set up logging, perform one
// subcommand and report its error, if any. Returns the exit status: 0 on
// success, 1 after an error (output that standard output refused included),
// 2 after a usage error. Throws nothing.
int run(int argc, char** argv);

}  // namespace mirel::cli
