#pragma once

// The grammar as data: one row per command, positional argument and option.
// The parser, the help pages and the usage errors all read these tables, and
// so do the tools that describe the command line elsewhere (the shell
// completions, the tests).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "grammar/command_line.h"

namespace mirel::cli {

// How an argument's words are read: text must be valid UTF-8 (a zone is text
// that names a lighting zone, a device text that names a connected mouse as
// VID:PID); numbers are decimal, within the type's range. Zones and devices
// are only checked as text here: what they name is looked up once the
// command runs.
enum class ValueKind { Text, Zone, Device, Number8, Number16 };

enum class Presence { Optional, Required, OneOrMore };

// One positional argument. `store` puts a value read from the command line
// (the text as typed; `number` for the numeric kinds) into the parse result.
struct ArgumentValue {
  std::string_view text;
  std::uint16_t number = 0;
};
using Store = void (*)(Cli& cli, const ArgumentValue& value);

struct PositionalRow {
  std::string_view name;  // the value name shown in usage lines: "DPI"
  ValueKind kind;
  Presence presence;
  // The value the command holds when the position is not filled, as its help
  // page shows it; null for none. The argument structs hold the value itself.
  std::string (*fallback)();
  std::string_view help;
  Store store;
};

// What an option does when it is read: store its value (a flag: that it was
// given), count its occurrences, or end the parse with help or the version.
enum class OptionAction { Store, Count, Help, Version };

// The numbers a numeric option takes, within its type's range.
struct NumberRange {
  std::uint16_t min = 0;
  std::uint16_t max = 0xffff;
};

struct OptionRow {
  char letter;                 // the short name, '\0' for none
  std::string_view name;       // the long name without "--"
  std::string_view value_name; // "" for a flag
  ValueKind kind;              // of the value; unused for flags
  std::string_view help;
  OptionAction action;
  Store store;                 // for flags, called once per occurrence
  // Optional: the value may be left out ("--watch", "--watch 30",
  // "--watch=30"). It is then taken from the next word only when that word
  // cannot be an option, and `store` gets an empty text when there is none.
  Presence value_presence = Presence::Required;
  NumberRange range = {};                        // numeric kinds only
  std::span<const std::string_view> choices = {};  // Text: the words it takes; empty for any
  std::string_view needs_option = {};            // given alone without this option: a usage error
  std::string_view conflicts_with = {};          // given together with this option: a usage error

  // Whether the option always takes a value, from its own word or the next.
  bool takes_value() const { return !value_name.empty() && value_presence == Presence::Required; }
  // Whether it may take one.
  bool may_take_value() const { return !value_name.empty(); }
};

// A constant array of rows, seen as a pointer and a count: what std::span
// holds, without what std::span asks of a row type. A command's row lists
// the rows of its nested commands while its own type is still being defined,
// and libc++ (the C++ library of macOS's compilers) then checks
// std::span<const CommandRow> as a range, which needs the complete type.
template <typename Row>
class RowList {
 public:
  constexpr RowList() = default;
  template <std::size_t N>
  constexpr RowList(const Row (&rows)[N]) : rows_(rows), size_(N) {}

  constexpr const Row* begin() const { return rows_; }
  constexpr const Row* end() const { return rows_ + size_; }
  constexpr std::size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }

 private:
  const Row* rows_ = nullptr;
  std::size_t size_ = 0;
};

// A command and, for `effect` and `udev` and the top level, the commands
// nested in it. Every command also takes the global options (-v, -d, -h; -V
// at the top level only), and every command with nested commands a `help`
// command; `options_of` and `subcommands_of` add them.
struct CommandRow {
  std::string_view name;
  std::string_view about;
  std::span<const PositionalRow> positionals;  // in command-line order
  std::span<const OptionRow> options;          // its own, shown before the global ones
  RowList<CommandRow> subcommands;
  Command (*start)();  // the command with nothing given yet; null where there are subcommands
};

// The top level: `mirel` with its subcommands.
const CommandRow& grammar_root();

// The `help` command that every command with subcommands has.
const CommandRow& help_command();

// The nested commands of `command` as the parser and help know them: its
// own, then `help`; none for a command without nested commands.
std::vector<const CommandRow*> subcommands_of(const CommandRow& command);

// Every option `command` takes, in the order that its help page lists them:
// its own, the global ones, and at the top level the version option.
std::vector<const OptionRow*> options_of(const CommandRow& command);

const CommandRow* find_subcommand(const CommandRow& command, std::string_view name);

}  // namespace mirel::cli
