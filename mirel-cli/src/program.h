#pragma once

namespace mirel::cli {

// The whole run: parse the command line, set up logging, perform one
// subcommand and report its error, if any. Returns the exit status: 0 on
// success, 1 after an error, 2 after a usage error.
int run(int argc, char** argv);

}  // namespace mirel::cli
