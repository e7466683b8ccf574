#pragma once

// The parsed command line: what each subcommand was given, and the parser
// that yields it from the process's arguments.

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

// What the optional positions hold when the command line leaves them out;
// the help pages show these same values as the defaults.
inline constexpr std::string_view kDefaultZone = "logo";
inline constexpr std::uint8_t kDefaultReactiveSpeed = 2;

struct BrightnessArgs {
  std::string zone{kDefaultZone};
  std::optional<std::uint8_t> value;

  bool operator==(const BrightnessArgs&) const = default;
};

enum class EffectForm { None, Spectrum, BreathRandom, Static, BreathSingle, BreathDual, Reactive };

// One `effect` form; only the fields that the form has are filled.
struct EffectArgs {
  EffectForm form = EffectForm::None;
  std::string zone{kDefaultZone};
  std::string color;   // static, breath-single, reactive
  std::string color1;  // breath-dual
  std::string color2;  // breath-dual
  std::uint8_t speed = kDefaultReactiveSpeed;  // reactive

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
// The exit status of a usage error.
inline constexpr int kUsageStatus = 2;

struct ParseExit {
  int status;  // 0 for help and version, kUsageStatus for usage errors
  std::string out;
  std::string err;
};

// Parses the process's arguments (args[0] is the program path; its file name
// is the name that usage lines show). Never throws.
std::variant<Cli, ParseExit> parse_command_line(std::span<const char* const> args);

}  // namespace mirel::cli
