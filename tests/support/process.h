#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mirel::testing {

struct ProcessResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when the process did not exit normally
};

// Environment changes for a child: a value sets the variable, nullopt
// removes it; everything else is inherited.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// Runs `program` with `args` (not including argv[0]), no standard input, and
// collects both output streams and the exit status.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const EnvChanges& env = {});

}  // namespace mirel::testing
