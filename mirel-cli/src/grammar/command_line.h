#pragma once

// The parsed command line: the global options and the command (commands.h),
// and the parser that yields it from the process's arguments.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "grammar/commands.h"

namespace mirel::cli {

// The parsed command line.
struct Cli {
  std::uint8_t verbose = 0;           // number of -v, saturating at 255
  std::optional<std::string> device;  // the --device text, unparsed
  Format format = Format::Text;       // Json with --json
  Command command;

  bool operator==(const Cli&) const = default;
};

// How parsing ended when it did not yield a Cli: help, version or a usage
// error, already rendered for the streams they belong on.
struct ParseExit {
  int status;  // 0 for help and version, kUsageStatus for usage errors
  std::string out;
  std::string err;
  // A usage error's reason alone, without the usage line: what a settings
  // file reports for a line. Empty for help and version.
  std::string reason;
};

// Parses the process's arguments (args[0] is the program path; its file name
// is the name that usage lines show). Never throws.
std::variant<Cli, ParseExit> parse_command_line(std::span<const char* const> args);

}  // namespace mirel::cli
