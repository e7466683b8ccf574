#pragma once

// A settings file, as `apply` reads it: one setting command a line, written
// as it is typed after `mirel` (`dpi 1600`, `effect static ff8000`), words
// separated by blanks or tabs, without quoting. Blank lines and lines whose
// first word starts with "#" are left out; a carriage return before the line
// break is allowed. Each line is read by the command line's own grammar,
// and its values are checked as far as that needs no mouse: a value that no
// catalogued model takes (a colour or stage that does not read, a zone that
// no model has, a number outside every model's range) is a mistake, while
// one that only some models take is left for the mouse at hand.

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "grammar/commands.h"
#include "output/cli_error.h"
#include "result.h"

namespace mirel::cli {

// The most a line may hold, line break aside, and the most a file may.
inline constexpr std::size_t kMaxSettingsLineBytes = 1024;
inline constexpr std::size_t kMaxSettingsFileBytes = 1024 * 1024;

// One line that sets something: a command of Kind::Setting given its value.
struct SettingLine {
  std::size_t number;  // counting from 1
  Command command;
};

// The lines to run, or every mistake found, each a usage error (status 2)
// whose message starts with "NAME:LINE: " (or "NAME: " when it concerns the
// whole file).
using SettingsResult = Expected<std::vector<SettingLine>, std::vector<CliError>>;

// How messages name the file: its path as typed, "<stdin>" for "-".
std::string settings_file_name(std::string_view path);

// Checks `text`, the content of the file that messages call `name`.
SettingsResult parse_settings(std::string_view name, std::string_view text);

// Reads the file at `path` ("-": standard input) to its end and checks it.
// A file that cannot be read, or that is not text within the bounds above,
// is one mistake.
SettingsResult read_settings_file(const std::string& path);

}  // namespace mirel::cli
