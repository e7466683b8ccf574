#pragma once

#include <string>
#include <vector>

#include "error.h"
#include "result.h"

namespace mirel::cli {

// The tool's error: what the user reads after "Error: ", and the underlying
// failures, outermost first.
struct CliError {
  std::string message;
  std::vector<std::string> causes;

  // A library error: its message, and for a Hid error hidapi's own text as
  // the one cause.
  static CliError from(const hid::Error& error);
};

template <typename T>
using CliResult = Expected<T, CliError>;

// The report written to standard error when a run fails:
//   Error: <message>
//
//   Caused by:
//       <cause>
// with numbered causes when there are several.
std::string render_error_report(const CliError& error);

}  // namespace mirel::cli
