#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mirel::cli {

struct ListArgs {
  bool operator==(const ListArgs&) const = default;
};
struct InfoArgs {
  bool operator==(const InfoArgs&) const = default;
};
struct DpiArgs {
  std::optional<std::uint16_t> dpi;

  bool operator==(const DpiArgs&) const = default;
};
struct PollArgs {
  std::optional<std::uint16_t> hz;

  bool operator==(const PollArgs&) const = default;
};
struct BrightnessArgs {
  std::string zone = "logo";
  std::optional<std::uint8_t> value;

  bool operator==(const BrightnessArgs&) const = default;
};

enum class EffectForm { None, Spectrum, BreathRandom, Static, BreathSingle, BreathDual, Reactive };

// One `effect` form; only the fields that the form has are filled.
struct EffectArgs {
  EffectForm form = EffectForm::None;
  std::string zone = "logo";
  std::string color;   // static, breath-single, reactive
  std::string color1;  // breath-dual
  std::string color2;  // breath-dual
  std::uint8_t speed = 2;  // reactive

  bool operator==(const EffectArgs&) const = default;
};

struct StagesArgs {
  std::optional<std::uint8_t> active;
  std::vector<std::string> stages;  // as typed, in command-line order

  bool operator==(const StagesArgs&) const = default;
};
struct BatteryArgs {
  bool operator==(const BatteryArgs&) const = default;
};
struct ThresholdArgs {
  std::optional<std::uint8_t> percent;

  bool operator==(const ThresholdArgs&) const = default;
};
struct IdleArgs {
  std::optional<std::uint16_t> seconds;

  bool operator==(const IdleArgs&) const = default;
};

enum class UdevAction { Install, Uninstall, Show };
struct UdevArgs {
  UdevAction action = UdevAction::Show;
  bool yes = false;  // install and uninstall only

  bool operator==(const UdevArgs&) const = default;
};

using Command = std::variant<ListArgs, InfoArgs, DpiArgs, PollArgs, BrightnessArgs, EffectArgs,
                             StagesArgs, BatteryArgs, ThresholdArgs, IdleArgs, UdevArgs>;

// The parsed command line.
struct Cli {
  std::uint8_t verbose = 0;           // number of -v, saturating at 255
  std::optional<std::string> device;  // the --device text, unparsed
  Command command;

  bool operator==(const Cli&) const = default;
};

// How parsing ended when it did not yield a Cli: help, version or a usage
// error, already rendered for the streams they belong on.
struct ParseExit {
  int status;  // 0 for help and version, 2 for usage errors
  std::string out;
  std::string err;
};

// The grammar as data: the parser, the help pages and the usage errors all
// read these tables, and so can tools that describe the command line
// elsewhere (shell completions).

// How an argument's words are read: text must be valid UTF-8 (a zone is text
// that names a lighting zone); numbers are decimal, within the type's range.
enum class ValueKind { Text, Zone, Number8, Number16 };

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
  std::string_view fallback;  // used when the position is not filled; "" for none
  std::string_view help;
  Store store;
};

// What an option does when it is read: store its value (a flag: that it was
// given), count its occurrences, or end the parse with help or the version.
enum class OptionAction { Store, Count, Help, Version };

struct OptionRow {
  char letter;                 // the short name, '\0' for none
  std::string_view name;       // the long name without "--"
  std::string_view value_name; // "" for a flag
  ValueKind kind;              // of the value; unused for flags
  std::string_view help;
  OptionAction action;
  Store store;                 // for flags, called once per occurrence
};

// A command and, for `effect` and `udev` and the top level, the commands
// nested in it. Every command also takes the global options (-v, -d, -h; -V
// at the top level only), and every command with nested commands a `help`
// command; the tables below hold neither.
struct CommandRow {
  std::string_view name;
  std::string_view about;
  std::span<const PositionalRow> positionals;  // in command-line order
  std::span<const OptionRow> options;          // its own, shown before the global ones
  std::span<const CommandRow> subcommands;
  Command (*start)();  // the command with nothing given yet; null where there are subcommands
};

// The top level: `mirel` with its eleven subcommands.
const CommandRow& grammar_root();

// The global options, in the order that help pages show them.
std::span<const OptionRow> global_options();
const OptionRow& version_option();  // the top level's own

// Parses the process's arguments (args[0] is the program path; its file name
// is the name that usage lines show). Never throws.
std::variant<Cli, ParseExit> parse_command_line(std::span<const char* const> args);

// The version line's stamp, fixed at build time.
const char* version_stamp();

}  // namespace mirel::cli
