#pragma once

// What the parser prints: usage lines, help pages, usage errors with their
// "did you mean" tips, and the version line. `path` is the command as the
// user reaches it, program name first: "mirel effect static".

#include <string>
#include <string_view>

#include "grammar/command_line.h"
#include "grammar/command_table.h"

namespace mirel::cli {

// "[ZONE]", "<COLOR>", "[STAGES]..."
std::string positional_label(const PositionalRow& positional);

// An option's value as usage shows it: "<SECONDS>", or "[<SECONDS>]" when it
// may be left out.
std::string option_value_label(const OptionRow& option);

// How a message names an option: "--active <ACTIVE>", "--watch [<SECONDS>]",
// "--notify".
std::string option_in_message(const OptionRow& option);

std::string help_page(const std::string& path, const CommandRow& command);

// A usage error (status 2) on standard error: the message, the tip if any,
// the command's usage line and the pointer to --help.
ParseExit usage_error(const std::string& path, const CommandRow& command, std::string_view message,
                      std::string_view tip = {});

// The error for a word where one of `command`'s subcommands was due, with
// the closest subcommand as a tip when one is close enough.
ParseExit unrecognized_subcommand(const std::string& path, const CommandRow& command, std::string_view typed);

// "mirel " and the version stamp, whatever the program file is called.
std::string version_line();

}  // namespace mirel::cli
