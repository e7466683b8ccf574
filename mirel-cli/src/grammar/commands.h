#pragma once

// The commands: for each one, the arguments the command line gives it, what
// its handler must be handed before it runs, and the handler itself.
//
// Every arguments type states `kNeeds`, `kLocale`, `kKind` and `kDocument`;
// the program reads them at compile time to make ready what the handler
// takes, `apply` to tell which commands a settings file may hold, and the
// parser whether `--json` may go with the command, so a type that does not
// state them does not build. The handler is the `run_command` overload
// that takes the type, defined in the file of its group (list_command.cc,
// performance_commands.cc, ...).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "output/cli_error.h"

namespace mirel::hid {
class Device;
class HidContext;
struct DeviceSpec;
}  // namespace mirel::hid

namespace mirel::cli {

struct DeviceSelection;
struct SettingResult;  // setting_rows.h

// What a handler is handed, besides its arguments.
enum class Needs {
  Nothing,     // runs before hidapi is set up; handed the number of -v
  DeviceList,  // hidapi's list of the machine's devices
  Selection,   // which mouse --device chose, for the handler to open itself
  Mouse,       // the chosen mouse, opened and locked for the run
  DeviceText,  // the --device text alone: the handler lists and opens the
               // mice itself, as often as it reads (a watch)
};

// Whether the run takes the locale from the environment before hidapi
// starts. hidapi converts serial numbers with the C library's multibyte
// functions, which know the user's encoding only then; reading the locale is
// the dearest step of a short run's start, so only commands that print
// serials it did not escape pay for it.
enum class Locale { Untouched, FromEnvironment };

// Whether the command changes a setting that the mouse keeps, so that a
// settings file (`apply`) may hold it. A setting's type also has `reads()`:
// whether the command line gave it no value, so that it only reads;
// `kCapability`, the model's group it needs; and a `check_values` overload,
// which tells without a mouse whether a model takes the values: it makes the
// checks that the handler and the library make before anything is sent, in
// the same order and with the same errors.
enum class Kind { Setting, Other };

// The capability group of the model's record that a setting needs. A model
// without it cannot do the setting at all, whatever its values.
enum class Capability { Dpi, Polling, Lighting, Battery, Idle };

// Whether the command prints a result that `--json` gives as one JSON
// document (json_output.h). The handler of a command that reads or sets one
// setting returns what it read or set, which the program prints in the
// `Format` asked for (setting_rows.h); `list` and `info` take the `Format`
// and print themselves. `--json` with any other command is a usage error.
enum class Document { Json, None };

// How a handler prints its result: the text for people, or the document.
enum class Format { Text, Json };

// What the optional positions hold when the command line leaves them out;
// the help pages show these same values as the defaults.
inline constexpr std::string_view kDefaultZone = "logo";
inline constexpr std::uint8_t kDefaultReactiveSpeed = 2;
inline constexpr std::string_view kDefaultTraceFile = "mirel-check.log";

// `name`, then `positions` (behind a "--" when one of them could pass for an
// option): a command's words as `words()` gives them.
inline std::vector<std::string> command_words(std::vector<std::string> name,
                                              std::vector<std::string> positions) {
  for (const std::string& position : positions) {
    if (!position.empty() && position.front() == '-') {
      name.emplace_back("--");
      break;
    }
  }
  name.insert(name.end(), positions.begin(), positions.end());
  return name;
}

// A number's words: none when the position was left out.
template <typename Number>
std::vector<std::string> number_words(const std::optional<Number>& number) {
  if (!number) return {};
  return {std::to_string(*number)};
}

struct ListArgs {
  static constexpr Needs kNeeds = Needs::DeviceList;
  static constexpr Locale kLocale = Locale::FromEnvironment;
  static constexpr Kind kKind = Kind::Other;
  static constexpr Document kDocument = Document::Json;

  std::vector<std::string> words() const { return {"list"}; }
  bool operator==(const ListArgs&) const = default;
};
CliResult<void> run_command(const ListArgs& args, const hid::HidContext& devices, Format format);

struct InfoArgs {
  static constexpr Needs kNeeds = Needs::Mouse;
  static constexpr Locale kLocale = Locale::Untouched;
  static constexpr Kind kKind = Kind::Other;
  static constexpr Document kDocument = Document::Json;

  std::vector<std::string> words() const { return {"info"}; }
  bool operator==(const InfoArgs&) const = default;
};
CliResult<void> run_command(const InfoArgs& args, hid::Device& mouse, Format format);

struct DpiArgs {
  static constexpr Needs kNeeds = Needs::Mouse;
  static constexpr Locale kLocale = Locale::Untouched;
  static constexpr Kind kKind = Kind::Setting;
  static constexpr Capability kCapability = Capability::Dpi;
  static constexpr Document kDocument = Document::Json;

  std::optional<std::uint16_t> dpi;  // none: read

  std::vector<std::string> words() const { return command_words({"dpi"}, number_words(dpi)); }
  bool reads() const { return !dpi; }
  bool operator==(const DpiArgs&) const = default;
};
CliResult<SettingResult> run_command(const DpiArgs& args, hid::Device& mouse);
CliResult<void> check_values(const DpiArgs& args, const hid::DeviceSpec& model);

struct PollArgs {
  static constexpr Needs kNeeds = Needs::Mouse;
  static constexpr Locale kLocale = Locale::Untouched;
  static constexpr Kind kKind = Kind::Setting;
  static constexpr Capability kCapability = Capability::Polling;
  static constexpr Document kDocument = Document::Json;

  std::optional<std::uint16_t> hz;  // none: read

  std::vector<std::string> words() const { return command_words({"poll"}, number_words(hz)); }
  bool reads() const { return !hz; }
  bool operator==(const PollArgs&) const = default;
};
CliResult<SettingResult> run_command(const PollArgs& args, hid::Device& mouse);
CliResult<void> check_values(const PollArgs& args, const hid::DeviceSpec& model);

struct BrightnessArgs {
  static constexpr Needs kNeeds = Needs::Mouse;
  static constexpr Locale kLocale = Locale::Untouched;
  static constexpr Kind kKind = Kind::Setting;
  static constexpr Capability kCapability = Capability::Lighting;
  static constexpr Document kDocument = Document::Json;

  std::string zone{kDefaultZone};     // as typed
  std::optional<std::uint8_t> value;  // none: read

  std::vector<std::string> words() const {
    std::vector<std::string> positions = {zone};
    for (std::string& number : number_words(value)) positions.push_back(std::move(number));
    return command_words({"brightness"}, std::move(positions));
  }
  bool reads() const { return !value; }
  bool operator==(const BrightnessArgs&) const = default;
};
CliResult<SettingResult> run_command(const BrightnessArgs& args, hid::Device& mouse);
CliResult<void> check_values(const BrightnessArgs& args, const hid::DeviceSpec& model);

enum class EffectForm { None, Spectrum, BreathRandom, Static, BreathSingle, BreathDual, Reactive };

// One `effect` form; only the fields that the form has are filled.
struct EffectArgs {
  static constexpr Needs kNeeds = Needs::Mouse;
  static constexpr Locale kLocale = Locale::Untouched;
  static constexpr Kind kKind = Kind::Setting;
  static constexpr Capability kCapability = Capability::Lighting;
  static constexpr Document kDocument = Document::Json;

  EffectForm form = EffectForm::None;
  std::string zone{kDefaultZone};
  std::string color;   // static, breath-single, reactive
  std::string color1;  // breath-dual
  std::string color2;  // breath-dual
  std::uint8_t speed = kDefaultReactiveSpeed;  // reactive

  std::vector<std::string> words() const {
    switch (form) {
      case EffectForm::None: return command_words({"effect", "none"}, {zone});
      case EffectForm::Spectrum: return command_words({"effect", "spectrum"}, {zone});
      case EffectForm::BreathRandom: return command_words({"effect", "breath-random"}, {zone});
      case EffectForm::Static: return command_words({"effect", "static"}, {color, zone});
      case EffectForm::BreathSingle: return command_words({"effect", "breath-single"}, {color, zone});
      case EffectForm::BreathDual:
        return command_words({"effect", "breath-dual"}, {color1, color2, zone});
      case EffectForm::Reactive:
        return command_words({"effect", "reactive"}, {color, std::to_string(speed), zone});
    }
    return {};
  }
  bool reads() const { return false; }  // every form sets
  bool operator==(const EffectArgs&) const = default;
};
CliResult<SettingResult> run_command(const EffectArgs& args, hid::Device& mouse);
CliResult<void> check_values(const EffectArgs& args, const hid::DeviceSpec& model);

struct StagesArgs {
  static constexpr Needs kNeeds = Needs::Mouse;
  static constexpr Locale kLocale = Locale::Untouched;
  static constexpr Kind kKind = Kind::Setting;
  static constexpr Capability kCapability = Capability::Dpi;
  static constexpr Document kDocument = Document::Json;

  std::optional<std::uint8_t> active;
  std::vector<std::string> stages;  // as typed, in command-line order; none: read

  std::vector<std::string> words() const {
    std::vector<std::string> name = {"stages"};
    if (active) name.insert(name.end(), {"--active", std::to_string(*active)});
    return command_words(std::move(name), stages);
  }
  bool reads() const { return !active && stages.empty(); }
  bool operator==(const StagesArgs&) const = default;
};
CliResult<SettingResult> run_command(const StagesArgs& args, hid::Device& mouse);
CliResult<void> check_values(const StagesArgs& args, const hid::DeviceSpec& model);

// How a watch prints each change: as the plain text or `--json` document,
// or as the object a status bar's module reads.
enum class WatchForm { Plain, Waybar };

// The seconds between a watch's reads when `--watch` gives none, and the
// range it may give.
inline constexpr std::uint16_t kDefaultWatchSeconds = 60;
inline constexpr std::uint16_t kMinWatchSeconds = 1;
inline constexpr std::uint16_t kMaxWatchSeconds = 3600;

// Without `watch`, one read of the opened mouse. With it, a watch that finds
// the mouse anew for every read, so its needs depend on the arguments:
// `needs()` says which hold for this command line.
struct BatteryArgs {
  static constexpr Needs kNeeds = Needs::Mouse;
  static constexpr Locale kLocale = Locale::Untouched;
  static constexpr Kind kKind = Kind::Other;
  static constexpr Document kDocument = Document::Json;

  std::optional<std::uint16_t> watch;  // the seconds between reads; none: read once
  WatchForm form = WatchForm::Plain;
  bool notify = false;  // a desktop notification when the level runs low

  Needs needs() const { return watch ? Needs::DeviceText : kNeeds; }
  std::vector<std::string> words() const {
    std::vector<std::string> words = {"battery"};
    if (watch) words.push_back("--watch=" + std::to_string(*watch));
    if (form == WatchForm::Waybar) words.emplace_back("--format=waybar");
    if (notify) words.emplace_back("--notify");
    return words;
  }
  bool operator==(const BatteryArgs&) const = default;
};
CliResult<SettingResult> run_command(const BatteryArgs& args, hid::Device& mouse);
// The watch (battery_watch.cc), when `watch` is given: `device` is the
// --device text.
CliResult<void> run_command(const BatteryArgs& args, const std::optional<std::string>& device, Format format);

struct ThresholdArgs {
  static constexpr Needs kNeeds = Needs::Mouse;
  static constexpr Locale kLocale = Locale::Untouched;
  static constexpr Kind kKind = Kind::Setting;
  static constexpr Capability kCapability = Capability::Battery;
  static constexpr Document kDocument = Document::Json;

  std::optional<std::uint8_t> percent;  // none: read

  std::vector<std::string> words() const { return command_words({"threshold"}, number_words(percent)); }
  bool reads() const { return !percent; }
  bool operator==(const ThresholdArgs&) const = default;
};
CliResult<SettingResult> run_command(const ThresholdArgs& args, hid::Device& mouse);
CliResult<void> check_values(const ThresholdArgs& args, const hid::DeviceSpec& model);

struct IdleArgs {
  static constexpr Needs kNeeds = Needs::Mouse;
  static constexpr Locale kLocale = Locale::Untouched;
  static constexpr Kind kKind = Kind::Setting;
  static constexpr Capability kCapability = Capability::Idle;
  static constexpr Document kDocument = Document::Json;

  std::optional<std::uint16_t> seconds;  // none: read

  std::vector<std::string> words() const { return command_words({"idle"}, number_words(seconds)); }
  bool reads() const { return !seconds; }
  bool operator==(const IdleArgs&) const = default;
};
CliResult<SettingResult> run_command(const IdleArgs& args, hid::Device& mouse);
CliResult<void> check_values(const IdleArgs& args, const hid::DeviceSpec& model);

// Reads every setting, moves each one it can to a neighbouring value and
// back, and prints a table of what worked; every exchange goes to a trace
// file. It opens the mouse itself, so that the trace shows the opening too.
struct CheckArgs {
  static constexpr Needs kNeeds = Needs::Selection;
  static constexpr Locale kLocale = Locale::Untouched;
  static constexpr Kind kKind = Kind::Other;
  static constexpr Document kDocument = Document::None;

  std::string output{kDefaultTraceFile};  // the trace file

  std::vector<std::string> words() const {
    std::vector<std::string> words = {"check"};
    // Joined to its option: a file name may start with a hyphen.
    if (output != kDefaultTraceFile) words.push_back("--output=" + output);
    return words;
  }
  bool operator==(const CheckArgs&) const = default;
};
CliResult<void> run_command(const CheckArgs& args, const DeviceSelection& selection);

// Runs the setting commands of a settings file, one a line, in order, on
// one mouse opened once. The whole file is read and checked, values
// included, before the mouse is opened, so a file with a mistake changes
// nothing; a line that only the model at hand cannot do fails alone.
struct ApplyArgs {
  static constexpr Needs kNeeds = Needs::Selection;
  static constexpr Locale kLocale = Locale::Untouched;
  static constexpr Kind kKind = Kind::Other;
  static constexpr Document kDocument = Document::None;

  std::string file;  // as typed; "-" reads standard input

  std::vector<std::string> words() const { return command_words({"apply"}, {file}); }
  bool operator==(const ApplyArgs&) const = default;
};
CliResult<void> run_command(const ApplyArgs& args, const DeviceSelection& selection);

// Prints the settings that the mouse can report, one setting command a
// line, as `apply` reads them.
struct SaveArgs {
  static constexpr Needs kNeeds = Needs::Mouse;
  static constexpr Locale kLocale = Locale::Untouched;
  static constexpr Kind kKind = Kind::Other;
  static constexpr Document kDocument = Document::None;

  std::vector<std::string> words() const { return {"save"}; }
  bool operator==(const SaveArgs&) const = default;
};
CliResult<void> run_command(const SaveArgs& args, hid::Device& mouse);

enum class UdevAction { Install, Uninstall, Show };
struct UdevArgs {
  static constexpr Needs kNeeds = Needs::Nothing;
  static constexpr Locale kLocale = Locale::Untouched;
  static constexpr Kind kKind = Kind::Other;
  static constexpr Document kDocument = Document::None;

  UdevAction action = UdevAction::Show;
  bool yes = false;  // install and uninstall only

  std::vector<std::string> words() const {
    std::vector<std::string> words = {"udev"};
    switch (action) {
      case UdevAction::Install: words.emplace_back("install"); break;
      case UdevAction::Uninstall: words.emplace_back("uninstall"); break;
      case UdevAction::Show: words.emplace_back("show"); break;
    }
    if (yes) words.emplace_back("--yes");
    return words;
  }
  bool operator==(const UdevArgs&) const = default;
};
// In udev_linux.cc, or udev_unsupported.cc on other systems. `verbose`, the
// number of -v, is passed on when the tool runs itself again through sudo.
CliResult<void> run_command(const UdevArgs& args, std::uint8_t verbose);

// One command as the command line gave it. `words()` on each alternative
// gives the command words, from the command's name on, that parse back to
// it; texts that could pass for options follow a "--".
using Command = std::variant<ListArgs, InfoArgs, DpiArgs, PollArgs, BrightnessArgs, EffectArgs,
                             StagesArgs, BatteryArgs, ThresholdArgs, IdleArgs, CheckArgs, ApplyArgs, SaveArgs,
                             UdevArgs>;

}  // namespace mirel::cli
