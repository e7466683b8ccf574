/*
 * Holds the whole command line as constant tables: rows for commands, their positions and their
 * options, with small functions that write a value into a Cli. A command's start function creates
 * its argument type, and the store functions of its rows then fill that object, so start has to
 * run first. The functions at the end give access to the tables and add the rows that commands
 * share: the global options, the version option and `help`. Rows are handed out by pointer or
 * reference, and their addresses serve as identity.
 */
#include "grammar/command_table.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mirel::cli {
namespace {

// std::get throws when the variant holds another type, so a store must name the same type that the
// start function of its command creates.
template <typename Args>
Args& args_of(Cli& cli) {
  return std::get<Args>(cli.command);
}

// Would cut 300 down to 44, so it is used only for Number8 values, which the parser has already
// limited to 0 to 255.
std::uint8_t narrow(std::uint16_t number) { return static_cast<std::uint8_t>(number); }

// Options that apply to every command, appended by options_of in this order. The -v counter stays
// at 255 instead of wrapping to 0. The device is kept as typed; the parser checks only that it is
// valid UTF-8. The help row has no store, since asking for help ends the parse before values are
// stored.
constexpr OptionRow kGlobalOptions[] = {
    {'v', "verbose", "", ValueKind::Text, "Increase log verbosity. -v = info, -vv = debug, -vvv = trace",
     OptionAction::Count,
     [](Cli& cli, const ArgumentValue&) { cli.verbose += cli.verbose < 255 ? 1 : 0; }},
    {'d', "device", "VID:PID", ValueKind::Device,
     "Target a specific device as `VID:PID` in hex (e.g. `1532:00a3`). Default: first supported",
     OptionAction::Store, [](Cli& cli, const ArgumentValue& value) { cli.device = std::string(value.text); }},
    {'\0', "json", "", ValueKind::Text, "Print the result as one JSON document on one line", OptionAction::Store,
     [](Cli& cli, const ArgumentValue&) { cli.format = Format::Json; }},
    {'h', "help", "", ValueKind::Text, "Print help", OptionAction::Help, nullptr},
};

// Kept out of the global list because options_of offers it at the top level only.
constexpr OptionRow kVersionOption = {'V', "version", "", ValueKind::Text, "Print version",
                                      OptionAction::Version, nullptr};

// Positions shared by several commands.
std::string default_zone() { return std::string(kDefaultZone); }

// Copied into the position lists of the effect forms below, so the parser compares with the
// address of the copy and not of this row. The parser stores nothing for a position left out: the
// zone then stays at the default in EffectArgs, with which the fallback here has to agree.
constexpr PositionalRow kEffectZone = {"ZONE", ValueKind::Zone, Presence::Optional, default_zone, "",
                                       [](Cli& cli, const ArgumentValue& value) {
                                         args_of<EffectArgs>(cli).zone = std::string(value.text);
                                       }};
// Only has to be valid UTF-8 at this stage; the store keeps the text without checking that it is a
// colour.
constexpr PositionalRow kEffectColor = {"COLOR", ValueKind::Text, Presence::Required, nullptr, "",
                                        [](Cli& cli, const ArgumentValue& value) {
                                          args_of<EffectArgs>(cli).color = std::string(value.text);
                                        }};

// When the value is left out the store never runs and dpi stays unset, which is how a read is told
// from a write.
constexpr PositionalRow kDpiPositionals[] = {
    {"DPI", ValueKind::Number16, Presence::Optional, nullptr, "Single value applied to both axes",
     [](Cli& cli, const ArgumentValue& value) { args_of<DpiArgs>(cli).dpi = value.number; }},
};
constexpr PositionalRow kPollPositionals[] = {
    {"HZ", ValueKind::Number16, Presence::Optional, nullptr, "",
     [](Cli& cli, const ArgumentValue& value) { args_of<PollArgs>(cli).hz = value.number; }},
};
// VALUE is a Number8, so 256 is refused while parsing and never reaches narrow().
constexpr PositionalRow kBrightnessPositionals[] = {
    {"ZONE", ValueKind::Zone, Presence::Optional, default_zone, "",
     [](Cli& cli, const ArgumentValue& value) { args_of<BrightnessArgs>(cli).zone = std::string(value.text); }},
    {"VALUE", ValueKind::Number8, Presence::Optional, nullptr, "",
     [](Cli& cli, const ArgumentValue& value) { args_of<BrightnessArgs>(cli).value = narrow(value.number); }},
};
constexpr OptionRow kStagesOptions[] = {
    {'\0', "active", "ACTIVE", ValueKind::Number8, "1-based active stage to make current", OptionAction::Store,
     [](Cli& cli, const ArgumentValue& value) { args_of<StagesArgs>(cli).active = narrow(value.number); }},
};
// The store runs once per word and appends, so `800x800 1600x1600` becomes two entries in the
// order typed. No words at all is allowed and leaves the list empty.
constexpr PositionalRow kStagesPositionals[] = {
    {"STAGES", ValueKind::Text, Presence::OneOrMore, nullptr,
     "One or more `XxY` stages, e.g. `800x800 1600x1600`. X-only also accepted",
     [](Cli& cli, const ArgumentValue& value) { args_of<StagesArgs>(cli).stages.emplace_back(value.text); }},
};
// The store of --format ignores its value and sets Waybar, which holds only while this list has a
// single entry. With a second form the store would have to look at the text.
constexpr std::string_view kWatchForms[] = {"waybar"};
// The last five fields of a row are whether the value may be left out, its range, its choices, the
// option it needs and the option it conflicts with. Both --format and --notify need --watch, and
// --format also excludes --json.
constexpr OptionRow kBatteryOptions[] = {
    {'\0', "watch", "SECONDS", ValueKind::Number16,
     "Print the state now and again whenever it changes, reading every SECONDS (1-3600) [default: 60]",
     OptionAction::Store,
     [](Cli& cli, const ArgumentValue& value) {
       // A bare --watch arrives with empty text and the number 0, and takes the default; `--watch
       // 30` stores 30. The range check is skipped for a value left out, so the default itself has
       // to lie within the range.
       args_of<BatteryArgs>(cli).watch = value.text.empty() ? kDefaultWatchSeconds : value.number;
     },
     Presence::Optional, {kMinWatchSeconds, kMaxWatchSeconds}, {}, {}, {}},
    {'\0', "format", "FORMAT", ValueKind::Text,
     "With --watch, print each change as the object FORMAT's status-bar module reads [possible values: waybar]",
     OptionAction::Store, [](Cli& cli, const ArgumentValue&) { args_of<BatteryArgs>(cli).form = WatchForm::Waybar; },
     Presence::Required, {}, kWatchForms, "watch", "json"},
    {'\0', "notify", "", ValueKind::Text,
     "With --watch, send a desktop notification when the level falls to the low-battery threshold, and below half "
     "of it",
     OptionAction::Store, [](Cli& cli, const ArgumentValue&) { args_of<BatteryArgs>(cli).notify = true; },
     Presence::Required, {}, {}, "watch", {}},
};

// A position has only its kind to limit it while parsing, so this one takes 0 to 255.
constexpr PositionalRow kThresholdPositionals[] = {
    {"PERCENT", ValueKind::Number8, Presence::Optional, nullptr, "",
     [](Cli& cli, const ArgumentValue& value) { args_of<ThresholdArgs>(cli).percent = narrow(value.number); }},
};
constexpr PositionalRow kIdlePositionals[] = {
    {"SECONDS", ValueKind::Number16, Presence::Optional, nullptr, "",
     [](Cli& cli, const ArgumentValue& value) { args_of<IdleArgs>(cli).seconds = value.number; }},
};

// The file name in the help text is wording only. Without -o the store does not run and CheckArgs
// keeps its own default, so the two have to be changed together.
constexpr OptionRow kCheckOptions[] = {
    {'o', "output", "FILE", ValueKind::Text,
     "Write the trace to FILE (default: mirel-check.log); a file there is replaced, a link refused",
     OptionAction::Store,
     [](Cli& cli, const ArgumentValue& value) { args_of<CheckArgs>(cli).output = std::string(value.text); }},
};

// FILE is required, so `apply` alone is a usage error. A "-" is stored like any other name and
// gets its meaning later.
constexpr PositionalRow kApplyPositionals[] = {
    {"FILE", ValueKind::Text, Presence::Required, nullptr,
     "Settings file: one setting command a line, as typed after `mirel`; `-` reads standard input",
     [](Cli& cli, const ArgumentValue& value) { args_of<ApplyArgs>(cli).file = std::string(value.text); }},
};

// Position lists for the effect forms, in command-line order. The optional zone comes last, so
// required colours are never preceded by a position that may be left out.
constexpr PositionalRow kZoneOnly[] = {kEffectZone};
constexpr PositionalRow kColorThenZone[] = {kEffectColor, kEffectZone};
constexpr PositionalRow kTwoColorsThenZone[] = {
    {"COLOR1", ValueKind::Text, Presence::Required, nullptr, "",
     [](Cli& cli, const ArgumentValue& value) { args_of<EffectArgs>(cli).color1 = std::string(value.text); }},
    {"COLOR2", ValueKind::Text, Presence::Required, nullptr, "",
     [](Cli& cli, const ArgumentValue& value) { args_of<EffectArgs>(cli).color2 = std::string(value.text); }},
    kEffectZone,
};
// SPEED has its fallback made from the constant when asked for. As with the zone, the parser does
// not store it: a speed left out stays at the default in EffectArgs.
constexpr PositionalRow kColorSpeedZone[] = {
    kEffectColor,
    {"SPEED", ValueKind::Number8, Presence::Optional,
     [] { return std::to_string(kDefaultReactiveSpeed); }, "",
     [](Cli& cli, const ArgumentValue& value) { args_of<EffectArgs>(cli).speed = narrow(value.number); }},
    kEffectZone,
};

// start is a plain function pointer that can carry no data, so the form is a template argument and
// each form gets a function of its own. Colours and zone keep their defaults until the stores run.
template <EffectForm kForm>
Command effect_form() {
  EffectArgs effect;
  effect.form = kForm;
  return effect;
}

// The forms share EffectArgs and differ in the form value and in which positions they accept, so
// fields that a form does not take keep their defaults.
constexpr CommandRow kEffectForms[] = {
    {"none", "", kZoneOnly, {}, {}, effect_form<EffectForm::None>},
    {"spectrum", "", kZoneOnly, {}, {}, effect_form<EffectForm::Spectrum>},
    {"breath-random", "", kZoneOnly, {}, {}, effect_form<EffectForm::BreathRandom>},
    {"static", "", kColorThenZone, {}, {}, effect_form<EffectForm::Static>},
    {"breath-single", "", kColorThenZone, {}, {}, effect_form<EffectForm::BreathSingle>},
    {"breath-dual", "", kTwoColorsThenZone, {}, {}, effect_form<EffectForm::BreathDual>},
    {"reactive", "", kColorSpeedZone, {}, {}, effect_form<EffectForm::Reactive>},
};

// Shared by install and uninstall, which works because the start functions of both create a
// UdevArgs.
constexpr Store kYes = [](Cli& cli, const ArgumentValue&) { args_of<UdevArgs>(cli).yes = true; };
constexpr OptionRow kInstallOptions[] = {
    {'y', "yes", "", ValueKind::Text, "Skip the sudo confirmation prompt. For non-interactive use",
     OptionAction::Store, kYes},
};
constexpr OptionRow kUninstallOptions[] = {{'y', "yes", "", ValueKind::Text, "", OptionAction::Store, kYes}};

// Starts with yes off, so only an explicit -y or --yes turns it on.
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

// `effect` and `udev` have nested rows in place of a start function. Naming one of them alone
// leaves no command to run, and the parser reports the missing subcommand.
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
    {"battery", "Show battery level, charging status, and low-battery threshold", {}, kBatteryOptions, {},
     plain<BatteryArgs>},
    {"threshold", "Read or set the low-battery threshold as a percent (0..=100)", kThresholdPositionals, {}, {},
     plain<ThresholdArgs>},
    {"idle", "Read or set the device idle / sleep timeout in seconds", kIdlePositionals, {}, {},
     plain<IdleArgs>},
    {"check", "Try every setting, set each one back, and write a trace for a problem report", {},
     kCheckOptions, {}, plain<CheckArgs>},
    {"apply", "Apply the settings in a file, one command a line, to the mouse", kApplyPositionals, {}, {},
     plain<ApplyArgs>},
    {"save", "Print the mouse's current settings in the form that `apply` reads", {}, {}, {}, plain<SaveArgs>},
    {"udev", "Manage the bundled Linux udev rule that grants user access to Razer HID nodes", {}, {},
     kUdevActions, nullptr},
};
// Each top-level command has an arguments type of its own (commands.h), so a
// type without its row, or a row without its type, shows here.
static_assert(std::size(kSubcommands) == std::variant_size_v<Command>);

// Its name is also the fallback for usage lines when the program path yields none.
constexpr CommandRow kRoot = {"mirel", "Userspace configuration tool for Razer mice", {}, {},
                              kSubcommands, nullptr};

// The `help` command that every command with subcommands has; its words name
// the command whose help to show and are kept aside, not stored.
constexpr PositionalRow kHelpPositionals[] = {
    {"COMMAND", ValueKind::Text, Presence::OneOrMore, nullptr, "Print help for the subcommand(s)", nullptr},
};
// One row serves all parents, so it cannot tell by itself whose help is wanted; the parser takes
// that from the level above. It has neither a start function nor an argument type.
constexpr CommandRow kHelpCommand = {"help", "Print this message or the help of the given subcommand(s)",
                                     kHelpPositionals, {}, {}, nullptr};

}  // namespace

// Both rows have static storage, so the references stay valid for the whole run. Compare them by
// address and do not copy them: a copy would no longer be recognised.
const CommandRow& grammar_root() { return kRoot; }
const CommandRow& help_command() { return kHelpCommand; }

// Returns the nested commands with `help` added last. A command without nested ones gets an empty
// list, so `help` is not offered there.
std::vector<const CommandRow*> subcommands_of(const CommandRow& command) {
  std::vector<const CommandRow*> subcommands;
  if (command.subcommands.empty()) return subcommands;
  subcommands.reserve(command.subcommands.size() + 1);
  for (const CommandRow& sub : command.subcommands) subcommands.push_back(&sub);
  subcommands.push_back(&kHelpCommand);
  return subcommands;
}

// The command's own options have to come first, because the parser splits this list at their
// count. The extra place reserved is for the version option.
std::vector<const OptionRow*> options_of(const CommandRow& command) {
  std::vector<const OptionRow*> options;
  options.reserve(command.options.size() + std::size(kGlobalOptions) + 1);
  for (const OptionRow& option : command.options) options.push_back(&option);
  for (const OptionRow& option : kGlobalOptions) options.push_back(&option);
  // Decided by address, so --version belongs to the one root row and not to a copy of it.
  if (&command == &kRoot) options.push_back(&kVersionOption);
  return options;
}

// Runs for every command word, so it looks through the rows in place
// rather than through subcommands_of's list.
const CommandRow* find_subcommand(const CommandRow& command, std::string_view name) {
  // Without this test the last line would accept `help` as a command beneath one such as `dpi`,
  // where it is an ordinary word.
  if (command.subcommands.empty()) return nullptr;
  for (const CommandRow& sub : command.subcommands) {
    if (sub.name == name) return &sub;
  }
  return kHelpCommand.name == name ? &kHelpCommand : nullptr;
}

}  // namespace mirel::cli
