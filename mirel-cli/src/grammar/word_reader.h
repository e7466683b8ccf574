#pragma once

// The first half of parsing: one pass over the words that sorts each into
// the command, option or position it belongs to, without reading any value.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "grammar/command_table.h"

namespace mirel::cli {

// One chosen command, the top level first, with the words its arguments took.
struct Level {
  const CommandRow* command;
  std::size_t entered_at;  // index of the word that named it (0 for the top level)
  // Arguments given at this level, in command-line order: the option or the
  // position, and its word (empty for flags).
  std::vector<std::pair<const OptionRow*, std::string_view>> options;
  std::vector<std::pair<const PositionalRow*, std::string_view>> positionals;
  std::size_t filled = 0;  // positions filled so far
};

// A word that no argument took, at the level where it was read.
struct Leftover {
  std::string word;
  std::size_t depth;
  bool options_ended;  // whether it came after `--`
};

// Why the reading ended: every word was read, or one of these stopped it
// before the last word.
struct ReadToTheEnd {};
struct HelpAsked {};     // -h or --help
struct VersionAsked {};  // -V or --version
struct FlagGivenValue {  // a flag written with a value: "--yes=no"
  std::string name;      // the flag as typed: "--yes", "-y"
  std::string_view value;
};
struct ValueMissing {  // an option that takes a value ended the line
  const OptionRow* option;
};
using Stop = std::variant<ReadToTheEnd, HelpAsked, VersionAsked, FlagGivenValue, ValueMissing>;

struct Reading {
  std::vector<Level> levels;                // never empty
  std::optional<Leftover> leftover;         // the first one only
  std::optional<std::size_t> options_end;   // index of the `--` that ended options
  Stop stop;
};

// Reads `args` (args[0], the program path, is skipped). Options are looked up
// among those of the command read last; a plain word names a subcommand where
// one is due, and otherwise fills the next position. Words that nothing takes
// are kept for the usage error, but reading goes on: -h or -V further on
// still shows help or the version.
Reading read_words(std::span<const char* const> args);

}  // namespace mirel::cli
