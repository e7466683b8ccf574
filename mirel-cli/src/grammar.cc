#include "grammar.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "numbers.h"
#include "utf8.h"

#ifndef MIREL_VERSION_STAMP
#define MIREL_VERSION_STAMP "0000000 (000000000000, built 1970-01-01T00:00:00+00:00)"
#endif

namespace mirel::cli {
namespace {

constexpr std::string_view kCommandName = "mirel";
constexpr int kUsageStatus = 2;

// ---------------------------------------------------------------------------
// The tables

template <typename Args>
Args& args_of(Cli& cli) {
  return std::get<Args>(cli.command);
}

std::uint8_t narrow(std::uint16_t number) { return static_cast<std::uint8_t>(number); }

constexpr OptionRow kGlobalOptions[] = {
    {'v', "verbose", "", ValueKind::Text, "Increase log verbosity. -v = info, -vv = debug, -vvv = trace",
     OptionAction::Count,
     [](Cli& cli, const ArgumentValue&) { cli.verbose += cli.verbose < 255 ? 1 : 0; }},
    {'d', "device", "VID:PID", ValueKind::Text,
     "Target a specific device as `VID:PID` in hex (e.g. `1532:00a3`). Default: first supported",
     OptionAction::Store, [](Cli& cli, const ArgumentValue& value) { cli.device = std::string(value.text); }},
    {'h', "help", "", ValueKind::Text, "Print help", OptionAction::Help, nullptr},
};

constexpr OptionRow kVersionOption = {'V', "version", "", ValueKind::Text, "Print version",
                                      OptionAction::Version, nullptr};

// Positions shared by several commands.
constexpr PositionalRow kEffectZone = {"ZONE", ValueKind::Zone, Presence::Optional, "logo", "",
                                       [](Cli& cli, const ArgumentValue& value) {
                                         args_of<EffectArgs>(cli).zone = std::string(value.text);
                                       }};
constexpr PositionalRow kEffectColor = {"COLOR", ValueKind::Text, Presence::Required, "", "",
                                        [](Cli& cli, const ArgumentValue& value) {
                                          args_of<EffectArgs>(cli).color = std::string(value.text);
                                        }};

constexpr PositionalRow kDpiPositionals[] = {
    {"DPI", ValueKind::Number16, Presence::Optional, "", "Single value applied to both axes",
     [](Cli& cli, const ArgumentValue& value) { args_of<DpiArgs>(cli).dpi = value.number; }},
};
constexpr PositionalRow kPollPositionals[] = {
    {"HZ", ValueKind::Number16, Presence::Optional, "", "",
     [](Cli& cli, const ArgumentValue& value) { args_of<PollArgs>(cli).hz = value.number; }},
};
constexpr PositionalRow kBrightnessPositionals[] = {
    {"ZONE", ValueKind::Zone, Presence::Optional, "logo", "",
     [](Cli& cli, const ArgumentValue& value) { args_of<BrightnessArgs>(cli).zone = std::string(value.text); }},
    {"VALUE", ValueKind::Number8, Presence::Optional, "", "",
     [](Cli& cli, const ArgumentValue& value) { args_of<BrightnessArgs>(cli).value = narrow(value.number); }},
};
constexpr OptionRow kStagesOptions[] = {
    {'\0', "active", "ACTIVE", ValueKind::Number8, "1-based active stage to make current", OptionAction::Store,
     [](Cli& cli, const ArgumentValue& value) { args_of<StagesArgs>(cli).active = narrow(value.number); }},
};
constexpr PositionalRow kStagesPositionals[] = {
    {"STAGES", ValueKind::Text, Presence::OneOrMore, "",
     "One or more `XxY` stages, e.g. `800x800 1600x1600`. X-only also accepted",
     [](Cli& cli, const ArgumentValue& value) { args_of<StagesArgs>(cli).stages.emplace_back(value.text); }},
};
constexpr PositionalRow kThresholdPositionals[] = {
    {"PERCENT", ValueKind::Number8, Presence::Optional, "", "",
     [](Cli& cli, const ArgumentValue& value) { args_of<ThresholdArgs>(cli).percent = narrow(value.number); }},
};
constexpr PositionalRow kIdlePositionals[] = {
    {"SECONDS", ValueKind::Number16, Presence::Optional, "", "",
     [](Cli& cli, const ArgumentValue& value) { args_of<IdleArgs>(cli).seconds = value.number; }},
};

constexpr PositionalRow kZoneOnly[] = {kEffectZone};
constexpr PositionalRow kColorThenZone[] = {kEffectColor, kEffectZone};
constexpr PositionalRow kTwoColorsThenZone[] = {
    {"COLOR1", ValueKind::Text, Presence::Required, "", "",
     [](Cli& cli, const ArgumentValue& value) { args_of<EffectArgs>(cli).color1 = std::string(value.text); }},
    {"COLOR2", ValueKind::Text, Presence::Required, "", "",
     [](Cli& cli, const ArgumentValue& value) { args_of<EffectArgs>(cli).color2 = std::string(value.text); }},
    kEffectZone,
};
constexpr PositionalRow kColorSpeedZone[] = {
    kEffectColor,
    {"SPEED", ValueKind::Number8, Presence::Optional, "2", "",
     [](Cli& cli, const ArgumentValue& value) { args_of<EffectArgs>(cli).speed = narrow(value.number); }},
    kEffectZone,
};

template <EffectForm kForm>
Command effect_form() {
  EffectArgs effect;
  effect.form = kForm;
  return effect;
}

constexpr CommandRow kEffectForms[] = {
    {"none", "", kZoneOnly, {}, {}, effect_form<EffectForm::None>},
    {"spectrum", "", kZoneOnly, {}, {}, effect_form<EffectForm::Spectrum>},
    {"breath-random", "", kZoneOnly, {}, {}, effect_form<EffectForm::BreathRandom>},
    {"static", "", kColorThenZone, {}, {}, effect_form<EffectForm::Static>},
    {"breath-single", "", kColorThenZone, {}, {}, effect_form<EffectForm::BreathSingle>},
    {"breath-dual", "", kTwoColorsThenZone, {}, {}, effect_form<EffectForm::BreathDual>},
    {"reactive", "", kColorSpeedZone, {}, {}, effect_form<EffectForm::Reactive>},
};

constexpr Store kYes = [](Cli& cli, const ArgumentValue&) { args_of<UdevArgs>(cli).yes = true; };
constexpr OptionRow kInstallOptions[] = {
    {'y', "yes", "", ValueKind::Text, "Skip the sudo confirmation prompt. For non-interactive use",
     OptionAction::Store, kYes},
};
constexpr OptionRow kUninstallOptions[] = {{'y', "yes", "", ValueKind::Text, "", OptionAction::Store, kYes}};

template <UdevAction kAction>
Command udev_action() {
  return UdevArgs{kAction, false};
}

constexpr CommandRow kUdevActions[] = {
    {"install", "Install the rule to /etc/udev/rules.d and reload udev. Prompts before re-executing via sudo",
     {}, kInstallOptions, {}, udev_action<UdevAction::Install>},
    {"uninstall", "Remove the installed rule and reload udev. Prompts before re-executing via sudo", {},
     kUninstallOptions, {}, udev_action<UdevAction::Uninstall>},
    {"show", "Print the embedded rule body and whether it is currently installed", {}, {}, {},
     udev_action<UdevAction::Show>},
};

template <typename Args>
Command plain() {
  return Args{};
}

constexpr CommandRow kSubcommands[] = {
    {"list", "List connected and supported devices", {}, {}, {}, plain<ListArgs>},
    {"info", "Show device identity and current settings", {}, {}, {}, plain<InfoArgs>},
    {"dpi", "Read or set the DPI. With no value, reads", kDpiPositionals, {}, {}, plain<DpiArgs>},
    {"poll", "Read or set the polling rate in Hz (one of 125, 500, 1000)", kPollPositionals, {}, {},
     plain<PollArgs>},
    {"brightness", "Read or set the brightness for a zone (0-255)", kBrightnessPositionals, {}, {},
     plain<BrightnessArgs>},
    {"effect", "Apply a lighting effect to a zone", {}, {}, kEffectForms, nullptr},
    {"stages", "Read or write DPI stages. With no args, reads", kStagesPositionals, kStagesOptions, {},
     plain<StagesArgs>},
    {"battery", "Show battery level, charging status, and low-battery threshold", {}, {}, {},
     plain<BatteryArgs>},
    {"threshold", "Read or set the low-battery threshold as a percent (0..=100)", kThresholdPositionals, {}, {},
     plain<ThresholdArgs>},
    {"idle", "Read or set the device idle / sleep timeout in seconds", kIdlePositionals, {}, {},
     plain<IdleArgs>},
    {"udev", "Manage the bundled Linux udev rule that grants user access to Razer HID nodes", {}, {},
     kUdevActions, nullptr},
};
static_assert(std::size(kSubcommands) == 11);

constexpr CommandRow kRoot = {kCommandName, "Userspace configuration tool for Razer mice", {}, {},
                              kSubcommands, nullptr};

// The `help` command that every command with subcommands has; its words name
// the command whose help to show and are kept aside, not stored.
constexpr PositionalRow kHelpPositionals[] = {
    {"COMMAND", ValueKind::Text, Presence::OneOrMore, "", "Print help for the subcommand(s)", nullptr},
};
constexpr CommandRow kHelpCommand = {"help", "Print this message or the help of the given subcommand(s)",
                                     kHelpPositionals, {}, {}, nullptr};

bool is_root(const CommandRow& command) { return &command == &kRoot; }
bool is_help(const CommandRow& command) { return &command == &kHelpCommand; }

// The nested commands of `command` as the parser and help know them: its own,
// then `help`.
std::vector<const CommandRow*> subcommands_of(const CommandRow& command) {
  std::vector<const CommandRow*> subcommands;
  if (command.subcommands.empty()) return subcommands;
  for (const CommandRow& sub : command.subcommands) subcommands.push_back(&sub);
  subcommands.push_back(&kHelpCommand);
  return subcommands;
}

// Every option `command` takes, in the order that its help page lists them.
std::vector<const OptionRow*> options_of(const CommandRow& command) {
  std::vector<const OptionRow*> options;
  for (const OptionRow& option : command.options) options.push_back(&option);
  for (const OptionRow& option : kGlobalOptions) options.push_back(&option);
  if (is_root(command)) options.push_back(&kVersionOption);
  return options;
}

// ---------------------------------------------------------------------------
// Reading the words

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

// Why the word loop ended before the last word.
enum class Stop {
  None,
  Help,          // -h or --help
  Version,       // -V or --version
  FlagValue,     // a flag written with a value: `stop_value` after `stop_name`
  MissingValue,  // an option that takes a value ended the line
};

struct Reading {
  std::vector<Level> levels;
  std::optional<Leftover> leftover;        // the first one only
  std::optional<std::size_t> options_end;  // index of the `--` that ended options
  Stop stop = Stop::None;
  const OptionRow* stop_option = nullptr;
  std::string stop_name;  // the flag as typed: "--yes", "-v"
  std::string_view stop_value;
};

// Whether a word beginning with "-" (or "--") names an option from the next
// character on; otherwise it is a plain word.
bool starts_name(char c) { return c != '-' && c != '!' && c != ' ' && c != '\n'; }

const OptionRow* find_long(const CommandRow& command, std::string_view name) {
  for (const OptionRow* option : options_of(command)) {
    if (option->name == name) return option;
  }
  return nullptr;
}

const OptionRow* find_short(const CommandRow& command, char letter) {
  for (const OptionRow* option : options_of(command)) {
    if (option->letter == letter) return option;
  }
  return nullptr;
}

const CommandRow* find_subcommand(const CommandRow& command, std::string_view name) {
  for (const CommandRow* sub : subcommands_of(command)) {
    if (sub->name == name) return sub;
  }
  return nullptr;
}

// One pass over the words. Options are looked up among those of the command
// read last; a plain word names a subcommand where one is due, and otherwise
// fills the next position. Words that nothing takes are kept for the usage
// error, but reading goes on: -h or -V further on still shows help or the
// version. Values are only read, not checked, here.
Reading read_words(std::span<const char* const> args) {
  Reading reading;
  reading.levels.push_back(Level{&kRoot, 0, {}, {}, 0});
  const auto leave = [&reading](std::string word) {
    if (!reading.leftover) {
      reading.leftover = Leftover{std::move(word), reading.levels.size() - 1, reading.options_end.has_value()};
    }
  };
  // Takes a flag, or stops the reading for help and version.
  const auto flag = [&reading](Level& level, const OptionRow& option) {
    if (option.action == OptionAction::Help) reading.stop = Stop::Help;
    if (option.action == OptionAction::Version) reading.stop = Stop::Version;
    level.options.emplace_back(&option, std::string_view{});
    return reading.stop == Stop::None;
  };
  // Gives `option` the word after the i-th as its value; false, with the
  // reading stopped, when there is none.
  const auto next_value = [&reading, args](Level& level, const OptionRow* option, std::size_t& i) {
    if (i + 1 >= args.size()) {
      reading.stop = Stop::MissingValue;
      reading.stop_option = option;
      return false;
    }
    ++i;
    level.options.emplace_back(option, args[i] != nullptr ? args[i] : "");
    return true;
  };
  const auto flag_value = [&reading](const OptionRow& option, std::string name, std::string_view value) {
    reading.stop = Stop::FlagValue;
    reading.stop_option = &option;
    reading.stop_name = std::move(name);
    reading.stop_value = value;
  };

  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view word = args[i] != nullptr ? args[i] : "";
    Level& level = reading.levels.back();
    const CommandRow& command = *level.command;
    const bool options_open = !reading.options_end.has_value();

    if (options_open && word == "--") {
      reading.options_end = i;
      continue;
    }
    if (options_open && word.size() > 2 && word.starts_with("--") && starts_name(word[2])) {
      const std::size_t equals = word.find('=');
      const std::string_view name = word.substr(2, equals == std::string_view::npos ? equals : equals - 2);
      const OptionRow* option = find_long(command, name);
      if (option == nullptr) {
        leave(std::string(word));
      } else if (option->value_name.empty()) {
        if (equals != std::string_view::npos) {
          flag_value(*option, "--" + std::string(name), word.substr(equals + 1));
          return reading;
        }
        if (!flag(level, *option)) return reading;
      } else if (equals != std::string_view::npos) {
        level.options.emplace_back(option, word.substr(equals + 1));
      } else if (!next_value(level, option, i)) {
        return reading;
      }
      continue;
    }
    // A word like "-5" reads as a negative number, a value rather than an option.
    const bool negative_number = word.size() > 1 && word[1] >= '0' && word[1] <= '9';
    if (options_open && word.size() > 1 && word[0] == '-' && starts_name(word[1]) && !negative_number) {
      // Short options, several in one word: flags, then at most one option
      // that takes the rest of the word (after an "=", if one follows the
      // letter) or else the next word as its value.
      for (std::size_t k = 1; k < word.size(); ++k) {
        const OptionRow* option = find_short(command, word[k]);
        if (option == nullptr) {
          leave("-" + std::string(word.substr(k)));
          break;
        }
        if (option->value_name.empty()) {
          if (k + 1 < word.size() && word[k + 1] == '=') {
            flag_value(*option, std::string{'-', word[k]}, word.substr(k + 2));
            return reading;
          }
          if (!flag(level, *option)) return reading;
          continue;
        }
        if (k + 1 < word.size()) {
          const std::string_view rest = word.substr(k + 1);
          level.options.emplace_back(option, rest.starts_with('=') ? rest.substr(1) : rest);
        } else if (!next_value(level, option, i)) {
          return reading;
        }
        break;
      }
      continue;
    }
    if (options_open && !command.subcommands.empty()) {
      if (const CommandRow* sub = find_subcommand(command, word)) {
        reading.levels.push_back(Level{sub, i, {}, {}, 0});
      } else {
        leave(std::string(word));
      }
      continue;
    }
    if (level.filled < command.positionals.size()) {
      const PositionalRow& positional = command.positionals[level.filled];
      level.positionals.emplace_back(&positional, word);
      if (positional.presence != Presence::OneOrMore) ++level.filled;
    } else {
      leave(std::string(word));
    }
  }
  return reading;
}

// Reads one value of `kind`; the reason when it is refused.
std::optional<std::string_view> read_value(ValueKind kind, std::string_view word, ArgumentValue& value) {
  value.text = word;
  switch (kind) {
    case ValueKind::Text:
    case ValueKind::Zone:
      if (!is_valid_utf8(word)) return "not valid UTF-8 text";
      return std::nullopt;
    case ValueKind::Number8: {
      const auto number = parse_unsigned<std::uint8_t>(word);
      if (!number) return number.error().message;
      value.number = *number;
      return std::nullopt;
    }
    case ValueKind::Number16: {
      const auto number = parse_unsigned<std::uint16_t>(word);
      if (!number) return number.error().message;
      value.number = *number;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Rendering

std::string command_path(std::string_view program, const std::vector<Level>& levels, std::size_t depth) {
  std::string path(program);
  for (std::size_t i = 1; i <= depth; ++i) {
    path += ' ';
    path += levels[i].command->name;
  }
  return path;
}

std::string positional_label(const PositionalRow& positional) {
  const std::string name(positional.name);
  switch (positional.presence) {
    case Presence::Required: return "<" + name + ">";
    case Presence::OneOrMore: return "[" + name + "]...";
    case Presence::Optional: break;
  }
  return "[" + name + "]";
}

// "-d, --device <VID:PID>", "    --active <ACTIVE>", "-v, --verbose..."
std::string option_label(const OptionRow& option) {
  std::string label = option.letter != '\0' ? std::string{'-', option.letter, ','} + " " : "    ";
  label += "--" + std::string(option.name);
  if (!option.value_name.empty()) {
    label += " <" + std::string(option.value_name) + ">";
  } else if (option.action == OptionAction::Count) {
    label += "...";
  }
  return label;
}

// How a message names an option that takes a value: "--active <ACTIVE>".
std::string option_in_message(const OptionRow& option) {
  return "--" + std::string(option.name) + " <" + std::string(option.value_name) + ">";
}

std::string usage_line(const std::string& path, const CommandRow& command) {
  std::string usage = path + " [OPTIONS]";
  if (!command.subcommands.empty()) usage += " <COMMAND>";
  for (const PositionalRow& positional : command.positionals) {
    usage += ' ';
    usage += positional_label(positional);
  }
  return usage;
}

// The help page: the about text, the usage line, then the sections Commands,
// Arguments and Options, one entry a line, the texts aligned in one column
// after the widest entry of the page.
std::string help_page(const std::string& path, const CommandRow& command) {
  using Entries = std::vector<std::pair<std::string, std::string>>;
  Entries commands;
  for (const CommandRow* sub : subcommands_of(command)) commands.emplace_back(sub->name, sub->about);
  Entries arguments;
  for (const PositionalRow& positional : command.positionals) {
    std::string text(positional.help);
    if (!positional.fallback.empty()) {
      text += (text.empty() ? "" : " ") + std::string("[default: ") + std::string(positional.fallback) + "]";
    }
    arguments.emplace_back(positional_label(positional), std::move(text));
  }
  Entries options;
  for (const OptionRow* option : options_of(command)) options.emplace_back(option_label(*option), option->help);

  std::size_t width = 0;
  for (const Entries* section : {&commands, &arguments, &options}) {
    for (const auto& [label, text] : *section) width = std::max(width, label.size());
  }
  const auto render = [width](std::string_view title, const Entries& entries) {
    if (entries.empty()) return std::string();
    std::string out = "\n" + std::string(title) + ":\n";
    for (const auto& [label, text] : entries) {
      out += "  " + label;
      if (!text.empty()) out += std::string(width - label.size() + 2, ' ') + text;
      out += "\n";
    }
    return out;
  };

  std::string page;
  if (!command.about.empty()) page += std::string(command.about) + "\n\n";
  page += "Usage: " + usage_line(path, command) + "\n";
  page += render("Commands", commands);
  page += render("Arguments", arguments);
  page += render("Options", options);
  return page;
}

ParseExit usage_error(const std::string& path, const CommandRow& command, std::string_view message,
                      std::string_view tip = {}) {
  std::string err = "error: " + std::string(message) + "\n";
  if (!tip.empty()) err += "\n  tip: " + std::string(tip) + "\n";
  err += "\nUsage: " + usage_line(path, command) + "\n";
  err += "\nFor more information, try '--help'.\n";
  return ParseExit{kUsageStatus, "", std::move(err)};
}

// Edits (insertions, deletions, substitutions and swaps of neighbours) that
// turn `from` into `to`.
std::size_t edit_distance(std::string_view from, std::string_view to) {
  std::vector<std::vector<std::size_t>> d(from.size() + 1, std::vector<std::size_t>(to.size() + 1));
  for (std::size_t i = 0; i <= from.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= to.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= from.size(); ++i) {
    for (std::size_t j = 1; j <= to.size(); ++j) {
      const std::size_t substitution = from[i - 1] == to[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + substitution});
      if (i > 1 && j > 1 && from[i - 1] == to[j - 2] && from[i - 2] == to[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[from.size()][to.size()];
}

// The subcommand closest to a mistyped name, if it is close enough to be what
// the user meant: at most two edits, and fewer edits than the word has
// characters (so that no word is "corrected" by replacing all of it).
std::optional<std::string_view> closest_subcommand(const CommandRow& command, std::string_view typed) {
  constexpr std::size_t kMaxEdits = 2;
  std::string lowered(typed);
  for (char& c : lowered) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  std::optional<std::string_view> best;
  std::size_t best_distance = kMaxEdits + 1;
  for (const CommandRow* sub : subcommands_of(command)) {
    const std::size_t distance = edit_distance(lowered, sub->name);
    if (distance < best_distance && distance < typed.size()) {
      best = sub->name;
      best_distance = distance;
    }
  }
  return best;
}

ParseExit unrecognized_subcommand(const std::string& path, const CommandRow& command, std::string_view typed) {
  const std::string message = "unrecognized subcommand " + debug_quoted(typed);
  if (const auto suggestion = closest_subcommand(command, typed)) {
    return usage_error(path, command, message, "a similar subcommand exists: '" + std::string(*suggestion) + "'");
  }
  return usage_error(path, command, message);
}

std::string program_name(std::span<const char* const> args) {
  if (args.empty() || args[0] == nullptr) return std::string(kCommandName);
  const std::string_view path = args[0];
#ifdef _WIN32
  const std::size_t slash = path.find_last_of("/\\");
#else
  const std::size_t slash = path.rfind('/');
#endif
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return std::string(name.empty() ? kCommandName : name);
}

}  // namespace

const CommandRow& grammar_root() { return kRoot; }
std::span<const OptionRow> global_options() { return kGlobalOptions; }
const OptionRow& version_option() { return kVersionOption; }

std::variant<Cli, ParseExit> parse_command_line(std::span<const char* const> args) {
  const std::string program = program_name(args);
  const Reading reading = read_words(args);
  const std::vector<Level>& levels = reading.levels;
  const std::size_t deepest = levels.size() - 1;
  const CommandRow& last = *levels.back().command;
  const auto path = [&](std::size_t depth) { return command_path(program, levels, depth); };

  // What ends the parse, most urgent first: help and version as soon as they
  // are read, then words that nothing took, then what stopped the reading,
  // then values that do not read, then what is missing.
  if (reading.stop == Stop::Help) return ParseExit{0, help_page(path(deepest), last), ""};
  if (reading.stop == Stop::Version) {
    return ParseExit{0, std::string(kCommandName) + " " + version_stamp() + "\n", ""};
  }
  if (const auto& leftover = reading.leftover) {
    const CommandRow& command = *levels[leftover->depth].command;
    const bool looks_like_option = leftover->word.size() > 1 && leftover->word[0] == '-';
    if (!command.subcommands.empty() && !leftover->options_ended && !looks_like_option) {
      return unrecognized_subcommand(path(leftover->depth), command, leftover->word);
    }
    const std::string message = "unexpected argument " + debug_quoted(leftover->word) + " found";
    const bool takes_values = !command.positionals.empty();
    return usage_error(path(leftover->depth), command, message,
                       looks_like_option && takes_values ? "to pass it as a value, put '--' before it" : "");
  }
  if (reading.stop == Stop::FlagValue) {
    return usage_error(path(deepest), last,
                       "unexpected value " + debug_quoted(reading.stop_value) + " for '" + reading.stop_name +
                           "' found; it takes no value");
  }
  if (reading.stop == Stop::MissingValue) {
    return usage_error(path(deepest), last,
                       "a value is required for '" + option_in_message(*reading.stop_option) +
                           "' but none was supplied");
  }

  // The values, level by level, each argument in the order declared (the
  // command's own options, its positions, the global options), each word in
  // command-line order.
  Cli cli;
  if (last.start != nullptr) cli.command = last.start();
  std::vector<std::string_view> help_words;
  for (std::size_t depth = 0; depth < levels.size(); ++depth) {
    const Level& level = levels[depth];
    const auto refused = [&](std::string_view word, const std::string& argument, std::string_view reason) {
      return usage_error(path(depth), *level.command,
                         "invalid value " + debug_quoted(word) + " for '" + argument + "': " + std::string(reason));
    };
    const auto take_options = [&](std::span<const OptionRow> declared) -> std::optional<ParseExit> {
      for (const OptionRow& option : declared) {
        for (const auto& [given, word] : level.options) {
          if (given != &option) continue;
          ArgumentValue value;
          if (!option.value_name.empty()) {
            if (const auto reason = read_value(option.kind, word, value)) {
              return refused(word, option_in_message(option), *reason);
            }
          }
          option.store(cli, value);
        }
      }
      return std::nullopt;
    };
    if (auto error = take_options(level.command->options)) return *std::move(error);
    for (const PositionalRow& positional : level.command->positionals) {
      for (const auto& [given, word] : level.positionals) {
        if (given != &positional) continue;
        ArgumentValue value;
        if (const auto reason = read_value(positional.kind, word, value)) {
          return refused(word, positional_label(positional), *reason);
        }
        if (positional.store != nullptr) positional.store(cli, value);
        if (is_help(*level.command)) help_words.push_back(word);
      }
    }
    if (auto error = take_options(kGlobalOptions)) return *std::move(error);
  }

  const Level& leaf = levels.back();
  if (!last.subcommands.empty()) {
    // Nothing at all after the command: show what it offers.
    std::size_t words_after = args.size() - 1 - leaf.entered_at;
    if (reading.options_end && *reading.options_end > leaf.entered_at) --words_after;
    if (words_after == 0) return ParseExit{kUsageStatus, "", help_page(path(deepest), last)};
    std::string listed;
    for (const CommandRow* sub : subcommands_of(last)) listed += (listed.empty() ? "" : ", ") + std::string(sub->name);
    return usage_error(path(deepest), last,
                       "'" + path(deepest) + "' requires a subcommand but one was not provided\n" +
                           "  [subcommands: " + listed + "]");
  }
  std::string missing;
  for (std::size_t position = leaf.filled; position < last.positionals.size(); ++position) {
    if (last.positionals[position].presence == Presence::Required) {
      missing += "\n  " + positional_label(last.positionals[position]);
    }
  }
  if (!missing.empty()) {
    return usage_error(path(deepest), last, "the following required arguments were not provided:" + missing);
  }
  for (std::size_t position = leaf.filled; position < last.positionals.size(); ++position) {
    const PositionalRow& positional = last.positionals[position];
    ArgumentValue value;
    if (positional.fallback.empty() || read_value(positional.kind, positional.fallback, value)) continue;
    positional.store(cli, value);
  }

  if (is_help(last)) {
    // `help NAME...` shows the help of the command that the names lead to
    // from the level where `help` was given.
    const CommandRow* target = levels[deepest - 1].command;
    std::string target_path = path(deepest - 1);
    for (const std::string_view name : help_words) {
      const CommandRow* sub = find_subcommand(*target, name);
      if (sub == nullptr) return unrecognized_subcommand(target_path, *target, name);
      target = sub;
      target_path += " " + std::string(name);
    }
    return ParseExit{0, help_page(target_path, *target), ""};
  }
  return cli;
}

const char* version_stamp() { return MIREL_VERSION_STAMP; }

}  // namespace mirel::cli
