#pragma once

// Running other programs: one to completion, or sudo in this process's
// place. POSIX only.

#include <string>
#include <vector>

#include "output/cli_error.h"

namespace mirel::cli {

// Runs `argv` (argv[0] found through PATH, no shell) and waits for it, after
// flushing standard output so that what it writes comes after what the tool
// printed. Fails with the reason it could not run or did not succeed.
Expected<void, std::string> run_program(const std::vector<std::string>& argv);

// Replaces this process with `sudo -- EXE args...`, EXE being the executable
// the kernel says is running (never argv[0] or a PATH search), so that sudo
// runs this very binary. Returns only when sudo cannot be run.
CliError exec_through_sudo(const std::vector<std::string>& args);

}  // namespace mirel::cli
