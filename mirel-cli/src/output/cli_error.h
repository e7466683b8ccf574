#pragma once

#include <string>
#include <vector>

#include "error.h"
#include "result.h"

namespace mirel::cli {

// Exit statuses: after an error, and after a usage error (a command line,
// or a settings file, that does not read).
inline constexpr int kFailureStatus = 1;
inline constexpr int kUsageStatus = 2;

// The tool's error: what the user reads after "Error: ", and the underlying
// failures, outermost first.
struct CliError {
  std::string message;
  std::vector<std::string> causes;
  int status = kFailureStatus;  // the run's exit status when this ends it
  // Whether its report was written when it happened, as `apply` writes the
  // report of each line that fails before it goes on with the next.
  bool reported = false;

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

// The report on one line, for a line that shows an error among other
// output (a watch's "unavailable: ..."): the message with its line breaks
// as blanks, then each cause after ": ", leaving out a cause that the
// message already ends with (a Hid error's message holds its cause).
std::string render_error_line(const CliError& error);

// Writes the report of `error` to standard error, unless it was written
// already.
void report_error(const CliError& error);

}  // namespace mirel::cli
