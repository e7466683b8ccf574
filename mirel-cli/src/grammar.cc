#include "grammar.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "numbers.h"
#include "text.h"

#ifndef MIREL_VERSION_STAMP
#define MIREL_VERSION_STAMP "0000000 (000000000000, built 1970-01-01T00:00:00+00:00)"
#endif

namespace mirel::cli {
namespace {

constexpr std::string_view kCommandName = "mirel";
constexpr std::string_view kAbout = "Userspace configuration tool for Razer mice";
constexpr std::string_view kHelpCommandName = "help";
constexpr std::string_view kHelpCommandAbout =
    "Print this message or the help of the given subcommand(s)";
constexpr int kUsageStatus = 2;

// ---------------------------------------------------------------------------
// Suggestions for mistyped subcommands

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  return lower;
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

// The known name closest to a mistyped one, if it is close enough to be what
// the user meant: at most two edits, and fewer edits than the word has
// characters (so that no word is "corrected" by replacing all of it).
std::optional<std::string> closest_name(std::string_view typed, const std::vector<std::string>& known) {
  constexpr std::size_t kMaxEdits = 2;
  const std::string lowered = ascii_lower(typed);
  std::optional<std::string> best;
  std::size_t best_distance = kMaxEdits + 1;
  for (const std::string& name : known) {
    const std::size_t distance = edit_distance(lowered, name);
    if (distance < best_distance && distance < typed.size()) {
      best = name;
      best_distance = distance;
    }
  }
  return best;
}

// ---------------------------------------------------------------------------
// Words as CLI11 sees them
//
// A word that CLI11 must take as a plain value is handed to it with a leading
// 0xFF byte, which no UTF-8 text contains, and the byte is stripped again
// wherever a value or a word is read back. This concerns every word after the
// first `--` (CLI11 returns such words to the parent command once the current
// one has no unfilled positional, where they would be read as options or
// subcommands again), "++" (CLI11's subcommand terminator, which this tool
// does not have), and any word that itself begins with that byte (so that
// stripping gives back exactly what was typed).

constexpr char kVerbatimMark = '\xFF';

// The options that take their value from the next word, and the flags that
// may precede one in a cluster of short options, as declared below.
constexpr std::string_view kLongOptionsWithValue[] = {"--device", "--active"};
constexpr std::string_view kShortFlagLetters = "vhVy";
constexpr char kShortOptionWithValue = 'd';

std::string verbatim(std::string_view word) { return kVerbatimMark + std::string(word); }

std::string as_typed(std::string_view word) {
  return std::string(word.starts_with(kVerbatimMark) ? word.substr(1) : word);
}

// Whether CLI11 takes the word after `word` as an option's value: after
// --device or --active, or after a cluster of short flags that ends in -d.
bool next_word_is_value(std::string_view word) {
  if (std::find(std::begin(kLongOptionsWithValue), std::end(kLongOptionsWithValue), word) !=
      std::end(kLongOptionsWithValue)) {
    return true;
  }
  if (word.size() < 2 || word[0] != '-' || word[1] == '-') return false;
  for (std::size_t i = 1; i < word.size(); ++i) {
    if (word[i] == kShortOptionWithValue) return i + 1 == word.size();
    if (kShortFlagLetters.find(word[i]) == std::string_view::npos) return false;
  }
  return false;
}

// The words after the program path, marked as described above; the `--`
// that ends the options is dropped.
std::vector<std::string> parser_words(std::span<const char* const> args) {
  std::vector<std::string> words;
  bool options_ended = false;
  bool value_next = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view word = args[i] != nullptr ? args[i] : "";
    const bool needs_mark = word == "++" || word.starts_with(kVerbatimMark);
    if (options_ended) {
      words.push_back(verbatim(word));
      continue;
    }
    if (value_next) {
      value_next = false;
      words.push_back(needs_mark ? verbatim(word) : std::string(word));
      continue;
    }
    if (word == "--") {
      options_ended = true;
      continue;
    }
    // CLI11 would take the word after `--device=` as the value; the value
    // typed here is the empty text.
    if (word.ends_with('=') &&
        std::find(std::begin(kLongOptionsWithValue), std::end(kLongOptionsWithValue),
                  word.substr(0, word.size() - 1)) != std::end(kLongOptionsWithValue)) {
      words.emplace_back(word.substr(0, word.size() - 1));
      words.push_back(verbatim(""));
      continue;
    }
    value_next = next_word_is_value(word);
    words.push_back(needs_mark ? verbatim(word) : std::string(word));
  }
  return words;
}

// ---------------------------------------------------------------------------
// Values

// Thrown from a value callback for a word that the grammar refuses. CLI11
// lets it pass through; parse_command_line turns it into a usage error of
// `command`, naming the argument found there under `option_name`.
struct RefusedValue {
  const CLI::App* command;
  std::string option_name;
  std::string word;
  std::string_view reason;
};

// The name under which CLI11 finds an option again: the last of its names
// ("--device" of "-d,--device", or the positional's own name).
std::string lookup_name(const std::string& names) { return names.substr(names.rfind(',') + 1); }

// Adds an argument each of whose words `accept` either takes (and stores)
// or refuses with a reason, which becomes a usage error. A repeated option
// passes each of its values in turn.
template <typename Accept>
CLI::Option* add_argument(CLI::App& app, const std::string& names, std::string_view value_name,
                          Accept accept, std::string_view help) {
  auto read = [&app, name = lookup_name(names), accept = std::move(accept)](const CLI::results_t& words) {
    for (const std::string& word : words) {
      std::string text = as_typed(word);
      const std::optional<std::string_view> refusal = accept(text);
      if (refusal) throw RefusedValue{&app, name, std::move(text), *refusal};
    }
    return true;
  };
  return app.add_option(names, std::move(read), std::string(help))
      ->type_name(std::string(value_name))
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// Adds an argument holding text, stored as typed once it is known to be
// valid UTF-8.
CLI::Option* add_text(CLI::App& app, const std::string& names, std::string_view value_name,
                      std::function<void(std::string)> store, std::string_view help = {}) {
  auto accept = [store = std::move(store)](std::string& text) -> std::optional<std::string_view> {
    if (!is_valid_utf8(text)) return "not valid UTF-8 text";
    store(std::move(text));
    return std::nullopt;
  };
  return add_argument(app, names, value_name, std::move(accept), help);
}

// Adds a numeric argument of type T, read as a decimal number within T's
// range: CLI11 itself would read "0800" as octal and "0x10" as hexadecimal.
template <typename T>
CLI::Option* add_number(CLI::App& app, const std::string& names, std::string_view value_name,
                        std::function<void(T)> store, std::string_view help = {}) {
  auto accept = [store = std::move(store)](const std::string& text) -> std::optional<std::string_view> {
    const auto number = parse_unsigned<T>(text);
    if (!number) return number.error().message;
    store(*number);
    return std::nullopt;
  };
  return add_argument(app, names, value_name, std::move(accept), help);
}

template <typename T>
CLI::Option* add_number(CLI::App& app, const std::string& names, std::string_view value_name,
                        std::optional<T>& target, std::string_view help = {}) {
  return add_number<T>(app, names, value_name, [&target](T value) { target = value; }, help);
}

// Makes a positional take every remaining positional word, each as typed.
// CLI11's own unlimited positionals would split a word like "[a,b]" at its
// commas; an expected count that is never reached collects just as well
// without that.
CLI::Option* collect_all(CLI::Option* positional) {
  constexpr int kNeverReached = 1 << 20;
  return positional->expected(kNeverReached);
}

// ---------------------------------------------------------------------------
// Help and usage

bool has_subcommands(const CLI::App& app) { return !app.get_subcommands({}).empty(); }

std::vector<std::string> subcommand_names(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::App* sub : app.get_subcommands({})) names.push_back(sub->get_name());
  return names;
}

std::vector<const CLI::Option*> positionals(const CLI::App& app) {
  return app.get_options([](const CLI::Option* option) { return option->get_positional(); });
}

std::vector<const CLI::Option*> named_options(const CLI::App& app) {
  return app.get_options([](const CLI::Option* option) { return option->nonpositional(); });
}

// How an argument is written in usage lines, help and messages: "[ZONE]",
// "<COLOR>", "[STAGES]...", "-d, --device <VID:PID>", "    --active <ACTIVE>",
// "-v, --verbose..." (a flag that counts its occurrences).
std::string argument_label(const CLI::Option& option) {
  if (option.get_positional()) {
    const std::string& name = option.get_name(true);
    std::string label = option.get_required() ? "<" + name + ">" : "[" + name + "]";
    if (option.get_items_expected_max() > 1) label += "...";
    return label;
  }
  std::string label;
  for (const std::string& letter : option.get_snames()) label += (label.empty() ? "-" : ", -") + letter;
  if (label.empty()) label = "    ";
  for (const std::string& name : option.get_lnames()) {
    label += (label.back() == ' ' ? "--" : ", --") + name;
  }
  const bool is_flag = option.get_items_expected_max() == 0;
  if (!is_flag) {
    label += " <" + option.get_type_name() + ">";
  } else if (option.get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll) {
    label += "...";
  }
  return label;
}

// The argument as a message names it: the positional's label, or the long
// option with its value ("--active <ACTIVE>").
std::string argument_in_message(const CLI::Option& option) {
  if (option.get_positional() || option.get_lnames().empty()) return argument_label(option);
  return "--" + option.get_lnames().front() + " <" + option.get_type_name() + ">";
}

// The command as typed: the program's file name followed by the subcommands
// that lead to `app`.
std::string command_path(const CLI::App& app) {
  const CLI::App* parent = app.get_parent();
  return parent == nullptr ? app.get_name() : command_path(*parent) + " " + app.get_name();
}

// Renders help pages: the about text, the usage line, then the sections
// Commands, Arguments and Options, one entry a line, the texts aligned in one
// column after the widest entry of the page.
class HelpFormatter final : public CLI::FormatterBase {
 public:
  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
    return help_page(*app);
  }

  static std::string usage_line(const CLI::App& app) {
    std::string usage = command_path(app);
    if (!named_options(app).empty()) usage += " [OPTIONS]";
    if (has_subcommands(app)) usage += " <COMMAND>";
    for (const CLI::Option* option : positionals(app)) usage += " " + argument_label(*option);
    return usage;
  }

  static std::string help_page(const CLI::App& app) {
    using Entries = std::vector<std::pair<std::string, std::string>>;
    Entries commands;
    for (const CLI::App* sub : app.get_subcommands({})) {
      commands.emplace_back(sub->get_name(), sub->get_description());
    }
    Entries arguments;
    for (const CLI::Option* option : positionals(app)) {
      arguments.emplace_back(argument_label(*option), entry_text(*option));
    }
    Entries options;
    for (const CLI::Option* option : named_options(app)) {
      options.emplace_back(argument_label(*option), entry_text(*option));
    }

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
    if (!app.get_description().empty()) page += app.get_description() + "\n\n";
    page += "Usage: " + usage_line(app) + "\n";
    page += render("Commands", commands);
    page += render("Arguments", arguments);
    page += render("Options", options);
    return page;
  }

 private:
  static std::string entry_text(const CLI::Option& option) {
    std::string text = option.get_description();
    if (!option.get_default_str().empty()) {
      text += (text.empty() ? "" : " ") + std::string("[default: ") + option.get_default_str() + "]";
    }
    return text;
  }
};

std::string help_text(const CLI::App& app) { return HelpFormatter::help_page(app); }

ParseExit usage_error(const CLI::App& app, std::string_view message, std::string_view tip = {}) {
  std::string err = "error: " + std::string(message) + "\n";
  if (!tip.empty()) err += "\n  tip: " + std::string(tip) + "\n";
  err += "\nUsage: " + HelpFormatter::usage_line(app) + "\n";
  err += "\nFor more information, try '--help'.\n";
  return ParseExit{kUsageStatus, "", std::move(err)};
}

ParseExit unrecognized_subcommand(const CLI::App& app, std::string_view typed) {
  const std::string message = "unrecognized subcommand " + debug_quoted(typed);
  if (const auto suggestion = closest_name(typed, subcommand_names(app))) {
    return usage_error(app, message, "a similar subcommand exists: '" + *suggestion + "'");
  }
  return usage_error(app, message);
}

// ---------------------------------------------------------------------------
// The grammar

// Where the values of every subcommand land while parsing; the chosen
// subcommand's callback then builds the Command from its part.
struct Targets {
  DpiArgs dpi;
  PollArgs poll;
  BrightnessArgs brightness;
  EffectArgs effect;
  StagesArgs stages;
  ThresholdArgs threshold;
  IdleArgs idle;
  UdevArgs udev;
};

// Everything one parse fills in, shared by the callbacks of all commands.
struct ParseState {
  Cli cli;
  Targets targets;
  // Set when a `help` subcommand was chosen: the command it belongs to, and
  // the subcommand names given to it.
  const CLI::App* help_level = nullptr;
  std::vector<std::string> help_words;
  // Number of words that followed each command with subcommands.
  std::map<const CLI::App*, std::size_t> words_after;
};

struct SubcommandRow {
  std::string_view name;
  std::string_view about;
  // Declares the subcommand's own arguments and nested subcommands.
  void (*declare)(CLI::App& app, ParseState& state);
  // The command that a run of the subcommand yields.
  Command (*command)(const Targets& targets);
};

void finish_command(CLI::App& app, ParseState& state);

void declare_nothing(CLI::App&, ParseState&) {}

enum class Slot { Color, Color1, Color2, Speed, Zone };

struct EffectFormRow {
  std::string_view name;
  EffectForm form;
  std::span<const Slot> positions;  // in command-line order
};

constexpr Slot kZoneOnly[] = {Slot::Zone};
constexpr Slot kColorThenZone[] = {Slot::Color, Slot::Zone};
constexpr Slot kTwoColorsThenZone[] = {Slot::Color1, Slot::Color2, Slot::Zone};
constexpr Slot kColorSpeedZone[] = {Slot::Color, Slot::Speed, Slot::Zone};

constexpr EffectFormRow kEffectForms[] = {
    {"none", EffectForm::None, kZoneOnly},
    {"spectrum", EffectForm::Spectrum, kZoneOnly},
    {"breath-random", EffectForm::BreathRandom, kZoneOnly},
    {"static", EffectForm::Static, kColorThenZone},
    {"breath-single", EffectForm::BreathSingle, kColorThenZone},
    {"breath-dual", EffectForm::BreathDual, kTwoColorsThenZone},
    {"reactive", EffectForm::Reactive, kColorSpeedZone},
};

constexpr std::string_view kDefaultZone = "logo";
constexpr std::uint8_t kDefaultSpeed = 2;

void declare_zone(CLI::App& app, std::string& zone) {
  add_text(app, "ZONE", "ZONE", [&zone](std::string text) { zone = std::move(text); })
      ->default_str(std::string(kDefaultZone));
}

void declare_slot(CLI::App& app, Slot slot, EffectArgs& effect) {
  const auto required_text = [&app](const char* name, std::string& target) {
    add_text(app, name, name, [&target](std::string text) { target = std::move(text); })->required();
  };
  switch (slot) {
    case Slot::Color: required_text("COLOR", effect.color); break;
    case Slot::Color1: required_text("COLOR1", effect.color1); break;
    case Slot::Color2: required_text("COLOR2", effect.color2); break;
    case Slot::Speed:
      add_number<std::uint8_t>(app, "SPEED", "SPEED", [&effect](std::uint8_t speed) { effect.speed = speed; })
          ->default_str(std::to_string(kDefaultSpeed));
      break;
    case Slot::Zone: declare_zone(app, effect.zone); break;
  }
}

void declare_effect(CLI::App& app, ParseState& state) {
  app.require_subcommand(1);
  for (const EffectFormRow& row : kEffectForms) {
    CLI::App* form = app.add_subcommand(std::string(row.name), "");
    for (const Slot slot : row.positions) declare_slot(*form, slot, state.targets.effect);
    form->callback([&state, form = row.form] { state.targets.effect.form = form; });
    finish_command(*form, state);
  }
}

enum class YesFlag { Absent, Present };

struct UdevActionRow {
  std::string_view name;
  std::string_view about;
  UdevAction action;
  YesFlag yes;
  std::string_view yes_help;
};

constexpr UdevActionRow kUdevActions[] = {
    {"install",
     "Install the rule to /etc/udev/rules.d and reload udev. Prompts before re-executing via sudo",
     UdevAction::Install, YesFlag::Present, "Skip the sudo confirmation prompt. For non-interactive use"},
    {"uninstall", "Remove the installed rule and reload udev. Prompts before re-executing via sudo",
     UdevAction::Uninstall, YesFlag::Present, ""},
    {"show", "Print the embedded rule body and whether it is currently installed", UdevAction::Show,
     YesFlag::Absent, ""},
};

void declare_udev(CLI::App& app, ParseState& state) {
  app.require_subcommand(1);
  for (const UdevActionRow& row : kUdevActions) {
    CLI::App* action = app.add_subcommand(std::string(row.name), std::string(row.about));
    if (row.yes == YesFlag::Present) {
      action->add_flag("-y,--yes", state.targets.udev.yes, std::string(row.yes_help));
    }
    action->callback([&state, action = row.action] { state.targets.udev.action = action; });
    finish_command(*action, state);
  }
}

constexpr SubcommandRow kSubcommands[] = {
    {"list", "List connected and supported devices", declare_nothing,
     [](const Targets&) -> Command { return ListArgs{}; }},
    {"info", "Show device identity and current settings", declare_nothing,
     [](const Targets&) -> Command { return InfoArgs{}; }},
    {"dpi", "Read or set the DPI. With no value, reads",
     [](CLI::App& app, ParseState& state) {
       add_number(app, "DPI", "DPI", state.targets.dpi.dpi, "Single value applied to both axes");
     },
     [](const Targets& targets) -> Command { return targets.dpi; }},
    {"poll", "Read or set the polling rate in Hz (one of 125, 500, 1000)",
     [](CLI::App& app, ParseState& state) { add_number(app, "HZ", "HZ", state.targets.poll.hz); },
     [](const Targets& targets) -> Command { return targets.poll; }},
    {"brightness", "Read or set the brightness for a zone (0-255)",
     [](CLI::App& app, ParseState& state) {
       declare_zone(app, state.targets.brightness.zone);
       add_number(app, "VALUE", "VALUE", state.targets.brightness.value);
     },
     [](const Targets& targets) -> Command { return targets.brightness; }},
    {"effect", "Apply a lighting effect to a zone", declare_effect,
     [](const Targets& targets) -> Command { return targets.effect; }},
    {"stages", "Read or write DPI stages. With no args, reads",
     [](CLI::App& app, ParseState& state) {
       add_number(app, "--active", "ACTIVE", state.targets.stages.active,
                  "1-based active stage to make current");
       collect_all(add_text(
           app, "STAGES", "STAGES",
           [&state](std::string stage) { state.targets.stages.stages.push_back(std::move(stage)); },
           "One or more `XxY` stages, e.g. `800x800 1600x1600`. X-only also accepted"));
     },
     [](const Targets& targets) -> Command { return targets.stages; }},
    {"battery", "Show battery level, charging status, and low-battery threshold", declare_nothing,
     [](const Targets&) -> Command { return BatteryArgs{}; }},
    {"threshold", "Read or set the low-battery threshold as a percent (0..=100)",
     [](CLI::App& app, ParseState& state) {
       add_number(app, "PERCENT", "PERCENT", state.targets.threshold.percent);
     },
     [](const Targets& targets) -> Command { return targets.threshold; }},
    {"idle", "Read or set the device idle / sleep timeout in seconds",
     [](CLI::App& app, ParseState& state) {
       add_number(app, "SECONDS", "SECONDS", state.targets.idle.seconds);
     },
     [](const Targets& targets) -> Command { return targets.idle; }},
    {"udev", "Manage the bundled Linux udev rule that grants user access to Razer HID nodes",
     declare_udev, [](const Targets& targets) -> Command { return targets.udev; }},
};
static_assert(std::size(kSubcommands) == 11);

// Adds what every command has after its own arguments: a `help` subcommand
// where there are subcommands, the global options (declared on every command
// rather than left to CLI11's fallthrough, which would also let `-V` reach
// the top level from below) and -h/--help. Help is shown as soon as -h is
// read, whatever else the line holds.
void finish_command(CLI::App& app, ParseState& state) {
  if (has_subcommands(app)) {
    CLI::App* help = app.add_subcommand(std::string(kHelpCommandName), std::string(kHelpCommandAbout));
    collect_all(add_text(
        *help, "COMMAND", "COMMAND",
        [&state](std::string word) { state.help_words.push_back(std::move(word)); },
        "Print help for the subcommand(s)"));
    help->callback([&state, &app] { state.help_level = &app; });
    finish_command(*help, state);
    app.preparse_callback([&state, &app](std::size_t words) { state.words_after[&app] = words; });
  }
  app.add_flag_function(
      "-v,--verbose",
      [&state](std::int64_t count) {
        constexpr std::int64_t kMax = std::numeric_limits<std::uint8_t>::max();
        state.cli.verbose = static_cast<std::uint8_t>(std::min(kMax, state.cli.verbose + count));
      },
      "Increase log verbosity. -v = info, -vv = debug, -vvv = trace");
  add_text(app, "-d,--device", "VID:PID", [&state](std::string text) { state.cli.device = std::move(text); },
           "Target a specific device as `VID:PID` in hex (e.g. `1532:00a3`). Default: first supported");
  app.add_flag_callback("-h,--help", [] { throw CLI::CallForHelp(); }, "Print help")->trigger_on_parse();
}

void declare_grammar(CLI::App& app, ParseState& state) {
  // The help flag is declared by finish_command, on every command alike.
  app.set_help_flag();
  app.formatter(std::make_shared<HelpFormatter>());
  // Names are matched exactly: no case folding, no underscores ignored, no
  // "/option" forms. Options given a value they do not take (`--yes=no`) are
  // refused. Subcommands inherit all of this.
  app.ignore_case(false)->ignore_underscore(false)->allow_windows_style_options(false);
  app.option_defaults()->ignore_case(false)->ignore_underscore(false)->disable_flag_override();
  app.require_subcommand(1);

  for (const SubcommandRow& row : kSubcommands) {
    CLI::App* sub = app.add_subcommand(std::string(row.name), std::string(row.about));
    row.declare(*sub, state);
    sub->callback([&state, &row] { state.cli.command = row.command(state.targets); });
    finish_command(*sub, state);
  }
  finish_command(app, state);
  app.add_flag_callback("-V,--version", [] { throw CLI::CallForVersion(); }, "Print version")
      ->trigger_on_parse();
}

// ---------------------------------------------------------------------------
// Outcomes other than a Cli

std::string program_name(std::span<const char* const> args) {
  if (args.empty() || args[0] == nullptr) return std::string(kCommandName);
  const std::string name = std::filesystem::path(args[0]).filename().string();
  return name.empty() ? std::string(kCommandName) : name;
}

// The commands chosen on the line, the top level first.
std::vector<const CLI::App*> chosen_chain(const CLI::App& root) {
  std::vector<const CLI::App*> chain{&root};
  while (!chain.back()->get_subcommands().empty()) chain.push_back(chain.back()->get_subcommands().front());
  return chain;
}

// A usage error for the first word that no command of the chain took, if any.
std::optional<ParseExit> leftover_error(const CLI::App& root) {
  for (const CLI::App* app : chosen_chain(root)) {
    for (const std::string& word : app->remaining()) {
      // A bare `--` reaches CLI11 only where the word scan took it for an
      // option's value; it is no word of its own.
      if (word == "--") continue;
      const std::string typed = as_typed(word);
      const bool looks_like_option = typed.size() > 1 && typed[0] == '-';
      if (has_subcommands(*app) && !word.starts_with(kVerbatimMark) && !looks_like_option) {
        return unrecognized_subcommand(*app, typed);
      }
      const std::string message = "unexpected argument " + debug_quoted(typed) + " found";
      if (looks_like_option && !positionals(*app).empty()) {
        return usage_error(*app, message, "to pass it as a value, put '--' before it");
      }
      return usage_error(*app, message);
    }
  }
  return std::nullopt;
}

ParseExit refused_value_error(const RefusedValue& refused) {
  const CLI::Option* option = refused.command->get_option_no_throw(refused.option_name);
  const std::string argument = option != nullptr ? argument_in_message(*option) : refused.option_name;
  return usage_error(*refused.command, "invalid value " + debug_quoted(refused.word) + " for '" + argument +
                                           "': " + std::string(refused.reason));
}

// CLI11 reports an option that lacks its value as "<name>: ... missing", and
// a flag given a value as "<name> was given a disallowed flag override".
ParseExit argument_mismatch_error(const CLI::App& app, const CLI::ArgumentMismatch& mismatch,
                                  const std::vector<std::string>& words) {
  const std::string what = mismatch.what();
  if (what.ends_with("flag override")) {
    const std::string name = what.substr(0, what.find(' '));
    const std::string option = (name.size() == 1 ? "-" : "--") + name;
    std::string message = "unexpected value for '" + option + "': it takes no value";
    for (const std::string& word : words) {
      if (word.starts_with(option + "=")) {
        message = "unexpected value " + debug_quoted(word.substr(option.size() + 1)) + " for '" + option +
                  "' found; it takes no value";
        break;
      }
    }
    return usage_error(app, message);
  }
  const CLI::Option* option = app.get_option_no_throw(what.substr(0, what.find(':')));
  const std::string argument = option != nullptr ? argument_in_message(*option) : what;
  return usage_error(app, "a value is required for '" + argument + "' but none was supplied");
}

ParseExit missing_subcommand_error(const CLI::App& app, const ParseState& state) {
  const auto words = state.words_after.find(&app);
  if (words != state.words_after.end() && words->second == 0) {
    return ParseExit{kUsageStatus, "", help_text(app)};
  }
  std::string listed;
  for (const std::string& name : subcommand_names(app)) listed += (listed.empty() ? "" : ", ") + name;
  return usage_error(app, "'" + command_path(app) + "' requires a subcommand but one was not provided\n" +
                              "  [subcommands: " + listed + "]");
}

ParseExit missing_arguments_error(const CLI::App& app, const CLI::Error& error) {
  std::string listed;
  for (const CLI::Option* option : positionals(app)) {
    if (option->get_required() && option->count() == 0) listed += "\n  " + argument_label(*option);
  }
  if (listed.empty()) return usage_error(app, error.what());
  return usage_error(app, "the following required arguments were not provided:" + listed);
}

// The outcome of `help [COMMAND]...` given at `level`.
ParseExit help_command_outcome(const CLI::App& level, const std::vector<std::string>& names) {
  const CLI::App* target = &level;
  for (const std::string& name : names) {
    const std::vector<const CLI::App*> subs = target->get_subcommands({});
    const auto found = std::find_if(subs.begin(), subs.end(),
                                    [&name](const CLI::App* sub) { return sub->get_name() == name; });
    if (found == subs.end()) return unrecognized_subcommand(*target, name);
    target = *found;
  }
  return ParseExit{0, help_text(*target), ""};
}

}  // namespace

std::variant<Cli, ParseExit> parse_command_line(std::span<const char* const> args) {
  ParseState state;
  CLI::App app{std::string(kAbout), program_name(args)};
  const std::vector<std::string> words = parser_words(args);
  try {
    declare_grammar(app, state);
    try {
      app.parse(std::vector<std::string>(words.rbegin(), words.rend()));
    } catch (const CLI::CallForHelp&) {
      return ParseExit{0, help_text(*chosen_chain(app).back()), ""};
    } catch (const CLI::CallForVersion&) {
      return ParseExit{0, std::string(kCommandName) + " " + version_stamp() + "\n", ""};
    } catch (const RefusedValue& refused) {
      return leftover_error(app).value_or(refused_value_error(refused));
    } catch (const CLI::ParseError& error) {
      if (auto leftover = leftover_error(app)) return *std::move(leftover);
      const CLI::App& deepest = *chosen_chain(app).back();
      if (const auto* mismatch = dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
        return argument_mismatch_error(deepest, *mismatch, words);
      }
      if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
        if (has_subcommands(deepest)) return missing_subcommand_error(deepest, state);
        return missing_arguments_error(deepest, error);
      }
      return usage_error(deepest, error.what());
    }
  } catch (const CLI::Error& error) {
    // Only a declaration at odds with CLI11 gets here.
    return ParseExit{kUsageStatus, "", "error: " + std::string(error.what()) + "\n"};
  }
  if (state.help_level != nullptr) return help_command_outcome(*state.help_level, state.help_words);
  return std::move(state.cli);
}

const char* version_stamp() { return MIREL_VERSION_STAMP; }

}  // namespace mirel::cli
