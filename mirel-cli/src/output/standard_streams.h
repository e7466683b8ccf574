#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "output/cli_error.h"

namespace mirel::cli {

// Makes sure descriptors 0, 1 and 2 are open, so that no file the run opens
// later (a mouse, above all) takes the number of a standard stream and
// receives its text. A closed stream is replaced by /dev/null opened the
// other way round (standard input for writing, the outputs for reading), so
// that using it still fails as it would have, with "Bad file descriptor".
// Call first thing, before anything opens a file.
void reserve_standard_descriptors();

// Whether `stream` is connected to a terminal.
bool is_terminal(std::FILE* stream);

// Text that a device chose (a serial number), as it is written to `stream`:
// on a terminal with its control characters shown as \x1b and the like, its
// backslashes doubled and its invisible format characters shown as \u{200b}
// and the like, so that the device can neither steer the terminal nor
// disguise its text; elsewhere the device's own bytes, but for line breaks
// written as \n and \r, so that it cannot add lines to a report.
std::string device_text(std::string_view text, std::FILE* stream);

// "cannot write to standard output: " and the system's text for
// `error_number` (an errno value).
CliError output_error(int error_number);

// Writes `text` to standard output in one call; a failed or short write is
// the error of output_error.
CliResult<void> write_standard_output(std::string_view text);

// Flushes and closes standard output, and reports a write to it that failed
// on the way: in that last flush, in the close, or earlier without being
// noticed. Standard output must not be used afterwards.
CliResult<void> close_standard_output();

}  // namespace mirel::cli
