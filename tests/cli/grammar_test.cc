/*
 * Exercises parse_command_line through its return value alone: words go in, and either a Cli or a
 * ParseExit comes back. parse puts a program path in front of the words, and cli_of and exit_of
 * unwrap the outcome a test expects, recording a failure if the other one came. Accepted commands
 * are compared as whole Command values, and the same table is used again to check that words() and
 * the parser undo each other. The remaining tables pin the text, stream and status of help,
 * version and usage errors, so a reworded message needs a matching change here. The shared tables
 * are constant, so the tests do not depend on their order.
 */
#include "grammar/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "grammar/version.h"

namespace mirel::cli {

// Readable failure output for the parse results.
void PrintTo(const Cli& cli, std::ostream* os) {
  *os << "Cli{verbose=" << int{cli.verbose} << ", device="
      << (cli.device ? "\"" + *cli.device + "\"" : std::string("none"))
      << ", command #" << cli.command.index() << "}";
}
// GoogleTest finds PrintTo by argument-dependent lookup, which does not look into the unnamed
// namespace below, so both overloads have to stay outside it. The reason field is left out of this
// text; tests that check it print it themselves.
void PrintTo(const ParseExit& exit, std::ostream* os) {
  *os << "ParseExit{status=" << exit.status << ", out=\"" << exit.out << "\", err=\"" << exit.err << "\"}";
}

namespace {

using Words = std::vector<std::string>;
using Result = std::variant<Cli, ParseExit>;

// A full path, although the expected usage lines say just "mirel": they match only if the parser
// drops the directories.
constexpr const char* kProgram = "/usr/local/bin/mirel";

// Builds the argument list in the shape of argv, with the program at index 0. The pointers are
// borrowed from `words`, which outlives the call. The vector carries its own length, so no null
// pointer is added at the end. A word goes through c_str(), so one with a zero byte inside would
// be cut short there.
Result parse(const Words& words, const char* program = kProgram) {
  std::vector<const char*> args{program};
  for (const std::string& word : words) args.push_back(word.c_str());
  return parse_command_line(args);
}

// For failure messages only. Words are not quoted, so an empty word shows as a doubled space, and
// "a b" looks the same as two words.
std::string joined(const Words& words) {
  std::string line = "mirel";
  for (const std::string& word : words) line += " " + word;
  return line;
}

// The Cli that `words` parse to; a failure (and an empty Cli) when they do not.
Cli cli_of(const Words& words) {
  const Result result = parse(words);
  if (const auto* exit = std::get_if<ParseExit>(&result)) {
    // ADD_FAILURE does not leave the function, which the ASSERT macros would do with a plain
    // return that does not compile in a function returning a value. Both texts are printed because
    // help and version land in out and errors in err.
    ADD_FAILURE() << joined(words) << " did not parse: " << exit->err << exit->out;
    // The caller goes on with this default Cli, so one bad row may report further mismatches, but
    // the later rows still run.
    return {};
  }
  return std::get<Cli>(result);
}

// How `words` ended other than with a Cli; a failure when they parsed.
ParseExit exit_of(const Words& words, const char* program = kProgram) {
  const Result result = parse(words, program);
  if (std::holds_alternative<Cli>(result)) {
    ADD_FAILURE() << joined(words) << " parsed, but was expected not to";
    // No test expects status -1, so the caller's own status check fails as well instead of passing
    // by chance on a default value.
    return {-1, "", "", ""};
  }
  return std::get<ParseExit>(result);
}

// Whether `text` has the line "Usage: " + `usage`.
bool has_usage_line(const std::string& text, const std::string& usage) {
  // The closing newline makes the match cover the whole line: "mirel list [OPTIONS]" does not
  // match a line that goes on with " [DPI]".
  const std::string line = "Usage: " + usage + "\n";
  // The line must also begin a line. The first test covers a page that opens with its usage, as
  // the one for `effect reactive` does; the second covers a page or error with text before it.
  return text.starts_with(line) || text.find("\n" + line) != std::string::npos;
}

// --- Cli values -------------------------------------------------------------

// Effect records as each form fills them.
EffectArgs zone_only(EffectForm form, std::string zone = "logo") {
  // Only form and zone are set, and the other fields keep their defaults. The remaining builders
  // start from this one, so they share its "logo" zone, the default that the help page states.
  EffectArgs effect;
  effect.form = form;
  effect.zone = std::move(zone);
  return effect;
}
// Serves the forms that take one color, and is the base for reactive below, which keeps its color
// in the same field.
EffectArgs one_color(EffectForm form, std::string color, std::string zone = "logo") {
  EffectArgs effect = zone_only(form, std::move(zone));
  effect.color = std::move(color);
  return effect;
}
// The form is fixed, since breath-dual is the one form here with two colors. They go in color1 and
// color2, and color stays at its default.
EffectArgs two_colors(std::string color1, std::string color2, std::string zone = "logo") {
  EffectArgs effect = zone_only(EffectForm::BreathDual, std::move(zone));
  effect.color1 = std::move(color1);
  effect.color2 = std::move(color2);
  return effect;
}
// speed has no default here, so a row that leaves it out on the command line has to spell out the
// 2 it expects: `effect reactive 00ff00` is matched with reactive("00ff00", 2).
EffectArgs reactive(std::string color, std::uint8_t speed, std::string zone = "logo") {
  EffectArgs effect = one_color(EffectForm::Reactive, std::move(color), std::move(zone));
  effect.speed = speed;
  return effect;
}

// One row of accepted input. `expected` is a whole Command, so a row fixes both which alternative
// is built and what its fields hold.
struct CommandCase {
  Words words;
  Command expected;
};

// Stands outside the tests because two of them read it. A row here must not set verbose or device,
// as YieldsCommandFields expects 0 and none for each row; "-v" after "--" is fine because it is
// then a plain value. Several spellings may share one expected value: `check` and `check
// --output=mirel-check.log` both give CheckArgs{}, which pins the default file name. In `battery
// --watch --json` the next word is an option, so the interval falls back to 60. When --active is
// repeated, the last one counts.
const CommandCase kCommandCases[] = {
    {{"list"}, ListArgs{}},
    {{"info"}, InfoArgs{}},
    {{"battery"}, BatteryArgs{}},
    // --watch takes the next word as its seconds only when it can be one.
    {{"battery", "--watch"}, BatteryArgs{60, WatchForm::Plain, false}},
    {{"battery", "--watch", "5"}, BatteryArgs{5, WatchForm::Plain, false}},
    {{"battery", "--watch=3600"}, BatteryArgs{3600, WatchForm::Plain, false}},
    {{"battery", "--watch", "--notify"}, BatteryArgs{60, WatchForm::Plain, true}},
    {{"battery", "--watch", "--json"}, BatteryArgs{60, WatchForm::Plain, false}},
    {{"battery", "--format", "waybar", "--watch", "300", "--notify"}, BatteryArgs{300, WatchForm::Waybar, true}},
    {{"battery", "--notify", "--watch=1", "--format=waybar"}, BatteryArgs{1, WatchForm::Waybar, true}},
    {{"dpi"}, DpiArgs{}},
    {{"dpi", "1600"}, DpiArgs{1600}},
    {{"dpi", "0"}, DpiArgs{0}},
    {{"poll", "1000"}, PollArgs{1000}},
    {{"poll", "7"}, PollArgs{7}},
    {{"brightness"}, BrightnessArgs{"logo", std::nullopt}},
    {{"brightness", "scroll"}, BrightnessArgs{"scroll", std::nullopt}},
    // A lone number fills the first position, the zone.
    {{"brightness", "200"}, BrightnessArgs{"200", std::nullopt}},
    {{"brightness", "logo", "0"}, BrightnessArgs{"logo", 0}},
    {{"brightness", " Logo ", "255"}, BrightnessArgs{" Logo ", 255}},
    {{"threshold"}, ThresholdArgs{}},
    {{"threshold", "150"}, ThresholdArgs{150}},
    {{"idle"}, IdleArgs{}},
    {{"idle", "65535"}, IdleArgs{65535}},
    {{"stages"}, StagesArgs{}},
    {{"stages", "800x800", "1600", "--active", "2"}, StagesArgs{2, {"800x800", "1600"}}},
    {{"stages", "--active", "3", "800", "1600x1600"}, StagesArgs{3, {"800", "1600x1600"}}},
    {{"stages", "800", "--active=1", "1600"}, StagesArgs{1, {"800", "1600"}}},
    {{"stages", "--active", "9"}, StagesArgs{9, {}}},
    {{"stages", "--active", "1", "400", "--active", "2"}, StagesArgs{2, {"400"}}},
    {{"stages", "[800,1600]", "a,b"}, StagesArgs{std::nullopt, {"[800,1600]", "a,b"}}},
    {{"effect", "none"}, zone_only(EffectForm::None)},
    {{"effect", "spectrum", "scroll"}, zone_only(EffectForm::Spectrum, "scroll")},
    {{"effect", "breath-random"}, zone_only(EffectForm::BreathRandom)},
    {{"effect", "static", "ff0000"}, one_color(EffectForm::Static, "ff0000")},
    {{"effect", "static", "FF0000", "wheel"}, one_color(EffectForm::Static, "FF0000", "wheel")},
    // A zone named like a subcommand is still a zone.
    {{"effect", "static", "ff0000", "spectrum"}, one_color(EffectForm::Static, "ff0000", "spectrum")},
    {{"effect", "breath-single", "00ff00"}, one_color(EffectForm::BreathSingle, "00ff00")},
    {{"effect", "breath-dual", "ff0000", "0000ff", "logo"}, two_colors("ff0000", "0000ff")},
    {{"effect", "reactive", "00ff00"}, reactive("00ff00", 2)},
    {{"effect", "reactive", "ff0000", "3", "scroll"}, reactive("ff0000", 3, "scroll")},
    {{"check"}, CheckArgs{}},
    {{"check", "-o", "mouse.log"}, CheckArgs{"mouse.log"}},
    {{"check", "--output=mirel-check.log"}, CheckArgs{}},
    {{"check", "--output", "../a b.log"}, CheckArgs{"../a b.log"}},
    {{"apply", "settings"}, ApplyArgs{"settings"}},
    {{"apply", "-"}, ApplyArgs{"-"}},
    {{"apply", "--", "-v"}, ApplyArgs{"-v"}},
    {{"save"}, SaveArgs{}},
    {{"udev", "install"}, UdevArgs{UdevAction::Install, false}},
    {{"udev", "install", "-y"}, UdevArgs{UdevAction::Install, true}},
    {{"udev", "uninstall", "--yes"}, UdevArgs{UdevAction::Uninstall, true}},
    {{"udev", "uninstall"}, UdevArgs{UdevAction::Uninstall, false}},
    {{"udev", "show"}, UdevArgs{UdevAction::Show, false}},
};

// Runs each row through the parser once. Format is not compared here, which is why the table can
// hold a row with --json.
TEST(Grammar, YieldsCommandFields) {
  for (const CommandCase& c : kCommandCases) {
    const Cli cli = cli_of(c.words);
    // The index in the message tells whether the wrong alternative was built. If it is the right
    // one, a field differs, and the row has to be looked at to see which.
    EXPECT_TRUE(cli.command == c.expected) << joined(c.words) << " gave command #" << cli.command.index();
    EXPECT_EQ(cli.verbose, 0) << joined(c.words);
    EXPECT_EQ(cli.device, std::nullopt) << joined(c.words);
  }
}

// What `save` writes and the fuzz target checks rest on this: a command's
// own words parse back to it.
TEST(Grammar, CommandWordsParseBackToTheCommand) {
  std::vector<Command> commands;
  for (const CommandCase& c : kCommandCases) commands.push_back(c.expected);
  // These values begin with a dash, so words() must write them in a way that keeps them from being
  // read as options. A bare `brightness -x` is refused as an unexpected argument, and the third
  // row goes further, with a color that is itself "--" and a zone that is "-v".
  commands.push_back(BrightnessArgs{"-left", 7});
  commands.push_back(StagesArgs{1, {"400", "-5x5"}});
  commands.push_back(one_color(EffectForm::Static, "--", "-v"));
  commands.push_back(CheckArgs{"-v.log"});
  for (const Command& command : commands) {
    // The lambda is instantiated for each alternative of Command, so a new command type without
    // words() stops this from compiling. The words must start with the command's own name, because
    // parse adds nothing but the program.
    const Words words = std::visit([](const auto& args) { return args.words(); }, command);
    // What has to match is the value, not the spelling: `battery --watch=3600` may come back from
    // words() written another way, as long as it parses to the same BatteryArgs.
    EXPECT_TRUE(cli_of(words).command == command) << joined(words);
  }
}

// `expected` is an int so that it can be compared with the widened count and printed as a number.
struct VerboseCase {
  Words words;
  int expected;
};

// `times` must not be negative, since the cast would turn it into a huge count.
Words many(const std::string& word, int times) { return Words(static_cast<std::size_t>(times), word); }

// Takes the first list by value and appends to that copy, so calls can be nested in a table row
// without changing their arguments.
Words with(Words words, const Words& tail) {
  words.insert(words.end(), tail.begin(), tail.end());
  return words;
}

TEST(Grammar, CountsVerboseAnywhere) {
  // The count adds up over all levels and stops at 255 instead of wrapping. The row with 300
  // letters in one word and one more -v comes to 301, which would wrap to 45 in eight bits; the
  // last row comes to 200 + 100 = 300 and would wrap to 44. In "-vd1532:00a3" one v is counted and
  // d takes the rest of the word as its value, so nothing after it is read as a flag.
  const VerboseCase cases[] = {
      {{"list"}, 0},
      {{"-vvv", "list"}, 3},
      {{"list", "-v", "-v", "-v"}, 3},
      {{"-v", "dpi", "-vv"}, 3},
      {{"--verbose", "effect", "--verbose", "static", "ff0000", "-v"}, 3},
      {{"-v", "udev", "-v", "install", "-vy"}, 3},
      {{"stages", "800", "-v", "--active", "2", "-v"}, 2},
      {{"-vd1532:00a3", "list"}, 1},
      {with(many("-v", 254), {"list"}), 254},
      {with(many("-v", 255), {"list"}), 255},
      {with({"-" + std::string(300, 'v')}, {"list", "-v"}), 255},
      {with(many("--verbose", 200), with({"dpi"}, many("-v", 100))), 255},
  };
  for (const VerboseCase& c : cases) {
    // The longest rows join hundreds of words, so the message is cut to 80 characters.
    EXPECT_EQ(int{cli_of(c.words).verbose}, c.expected) << joined(c.words).substr(0, 80);
  }
}

// Absent and empty are different results: no option gives nullopt, while `--device=` gives an
// empty string.
struct DeviceCase {
  Words words;
  std::optional<std::string> expected;
};

TEST(Grammar, TakesDeviceTextAsTyped) {
  // The parser does not judge the form of the ID, so "nonsense" and text with spaces around it
  // come through unchanged. When the value is a separate word, the next word is taken whatever it
  // looks like: in `-d -- list` the "--" is the device and does not end the options, so list is
  // still the command.
  const DeviceCase cases[] = {
      {{"list"}, std::nullopt},
      {{"--device", "1532:00a3", "list"}, "1532:00a3"},
      {{"--device=1532:00a3", "list"}, "1532:00a3"},
      {{"-d1532:00a3", "list"}, "1532:00a3"},
      {{"-d", "1532:00a3", "list"}, "1532:00a3"},
      {{"-vd", "1532:00A3", "list"}, "1532:00A3"},
      {{"list", "-d", "nonsense"}, "nonsense"},
      {{"effect", "static", "ff0000", "--device", "1532:00a3"}, "1532:00a3"},
      {{"udev", "show", "-d", "x"}, "x"},
      // The last one given wins, at whatever level.
      {{"-d", "a", "dpi", "-d", "b"}, "b"},
      {{"-d", "a", "-d", "b", "dpi"}, "b"},
      {{"--device=", "list"}, ""},
      {{"-d", "--", "list"}, "--"},
      {{"-d", "++", "list"}, "++"},
      {{"-d", " 1532:00a3 ", "list"}, " 1532:00a3 "},
  };
  for (const DeviceCase& c : cases) {
    EXPECT_EQ(cli_of(c.words).device, c.expected) << joined(c.words);
  }
}

TEST(Grammar, JsonIsAFlagOfEveryLevel) {
  // Repeating the flag leaves Json set; it does not switch back to Text. The `effect --json
  // static` row places it between a command and its subcommand.
  const std::pair<Words, Format> cases[] = {
      {{"list"}, Format::Text},
      {{"--json", "list"}, Format::Json},
      {{"dpi", "1600", "--json"}, Format::Json},
      {{"effect", "--json", "static", "ff0000"}, Format::Json},
      {{"--json", "--json", "info"}, Format::Json},
  };
  for (const auto& [words, format] : cases) {
    EXPECT_EQ(cli_of(words).format, format) << joined(words);
  }
}

// The value is held as an int and narrowed in the test, so rows can state it as a plain number.
// `reason` is left empty for accepted words and not read.
struct NumberCase {
  std::string word;
  std::optional<int> value;  // absent: refused with `reason`
  std::string reason;
};

// The same text is expected for 16-bit and 8-bit arguments, so both number tests use it.
constexpr const char* kTooLarge = "number too large to fit in target type";
// Also the answer to a minus sign, a lone "+" and spaces around a number, none of which is trimmed
// or skipped.
constexpr const char* kBadDigit = "invalid digit found in string";

TEST(Grammar, ReadsSixteenBitNumbersAsDecimal) {
  // The limit applies to the value and not to the number of digits: twenty zeros before 65535 are
  // accepted, while 65536 is one too many. A leading zero does not mean octal, so "010" is 10. One
  // plus sign is allowed, and a minus sign is refused even for "-0". The empty word has a message
  // of its own.
  const NumberCase cases[] = {
      {"1600", 1600, ""},
      {"+800", 800, ""},
      {"0800", 800, ""},
      {"010", 10, ""},
      {"+0", 0, ""},
      {"65535", 65535, ""},
      {"0000000000000000000065535", 65535, ""},
      {"65536", std::nullopt, kTooLarge},
      {"99999999999999999999999", std::nullopt, kTooLarge},
      {"0x10", std::nullopt, kBadDigit},
      {"-1", std::nullopt, kBadDigit},
      {"-0", std::nullopt, kBadDigit},
      {" 8", std::nullopt, kBadDigit},
      {"8 ", std::nullopt, kBadDigit},
      {"+", std::nullopt, kBadDigit},
      {"++8", std::nullopt, kBadDigit},
      {"1e3", std::nullopt, kBadDigit},
      {"1_000", std::nullopt, kBadDigit},
      {"\xD9\xA1", std::nullopt, kBadDigit},  // ARABIC-INDIC DIGIT ONE
      {"", std::nullopt, "cannot parse integer from empty string"},
  };
  for (const NumberCase& c : cases) {
    // After "--" the word reaches [DPI] as a value whatever it starts with, so the test is about
    // reading numbers and not about telling options from values.
    const Words words{"dpi", "--", c.word};
    const Result result = parse(words);
    if (c.value) {
      // Fatal on purpose: std::get below would throw on a ParseExit. It leaves the whole test, so
      // later rows do not run after such a failure.
      ASSERT_TRUE(std::holds_alternative<Cli>(result)) << "dpi " << c.word;
      EXPECT_TRUE(std::get<Cli>(result).command == Command{DpiArgs{static_cast<std::uint16_t>(*c.value)}})
          << "dpi " << c.word;
    } else {
      // Parses the same words again so that exit_of reports a row that was accepted by mistake.
      const ParseExit exit = exit_of(words);
      EXPECT_EQ(exit.status, 2) << "dpi " << c.word;
      // c.word is pasted in as it stands, so a refused row can hold only words that the error
      // prints unchanged. A quote, a tab or a byte that is not UTF-8 would appear escaped in the
      // message and not match.
      EXPECT_TRUE(exit.err.starts_with("error: invalid value \"" + c.word + "\" for '[DPI]': " + c.reason + "\n"))
          << exit.err;
    }
  }
}

// A refused row needs no reason of its own, as being too large is the only failure this table
// covers.
struct EightBitCase {
  Words words;
  std::optional<Command> expected;  // absent: refused as too large for 8 bits
};

TEST(Grammar, ChecksEightBitNumbersAgainstTheirRange) {
  // Each argument is tried at 255 and just past it, or at 300 for the threshold. What the grammar
  // checks here is the width of the number, not its meaning: a threshold of 255 is accepted,
  // although the help page speaks of a percent from 0 to 100.
  const EightBitCase cases[] = {
      {{"brightness", "logo", "255"}, BrightnessArgs{"logo", 255}},
      {{"brightness", "logo", "256"}, std::nullopt},
      {{"threshold", "+0255"}, ThresholdArgs{255}},
      {{"threshold", "300"}, std::nullopt},
      {{"stages", "--active", "255"}, StagesArgs{255, {}}},
      {{"stages", "--active", "256"}, std::nullopt},
      {{"effect", "reactive", "ff0000", "0255"}, reactive("ff0000", 255)},
      {{"effect", "reactive", "ff0000", "256"}, std::nullopt},
  };
  for (const EightBitCase& c : cases) {
    if (c.expected) {
      EXPECT_TRUE(cli_of(c.words).command == *c.expected) << joined(c.words);
    } else {
      const ParseExit exit = exit_of(c.words);
      EXPECT_EQ(exit.status, 2) << joined(c.words);
      // The search starts at the quote that closes the argument's name, so one check serves both
      // '[VALUE]' and '--active <ACTIVE>'. The newline makes sure that nothing follows the reason.
      EXPECT_NE(exit.err.find(std::string("': ") + kTooLarge + "\n"), std::string::npos) << exit.err;
    }
  }
}

TEST(Grammar, DoubleDashEndsOptions) {
  // Only the first "--" is a marker. In `effect static -- --` the second one is the color, and in
  // the stages row "--active" and "3" after it become two more stages, leaving the active stage
  // unset.
  const CommandCase cases[] = {
      {{"brightness", "--", "-x"}, BrightnessArgs{"-x", std::nullopt}},
      {{"brightness", "logo", "--", "7"}, BrightnessArgs{"logo", 7}},
      {{"stages", "800", "--", "-5", "--active", "3"}, StagesArgs{std::nullopt, {"800", "-5", "--active", "3"}}},
      {{"effect", "static", "--", "--"}, one_color(EffectForm::Static, "--")},
      {{"effect", "reactive", "--", "-h", "1", "-v"}, reactive("-h", 1, "-v")},
      {{"dpi", "--", "1600"}, DpiArgs{1600}},
      // "++" is an ordinary word, not an option and not the end of options.
      {{"brightness", "++"}, BrightnessArgs{"++", std::nullopt}},
  };
  for (const CommandCase& c : cases) {
    EXPECT_TRUE(cli_of(c.words).command == c.expected) << joined(c.words);
  }
  // Here -v is a stage name, so it must not raise the count, although -v is otherwise accepted at
  // each level.
  EXPECT_EQ(cli_of({"stages", "--", "-v"}).verbose, 0);
}

// --- Help and version -------------------------------------------------------

struct HelpCase {
  Words words;
  std::string usage;
};

TEST(Grammar, PrintsHelpOnStdout) {
  // In `dpi 70000 -h` the bad number comes before the request for help, so the parser cannot
  // report it as soon as it is met; the same words without -h are a usage error. The help
  // subcommand follows a path of names, so `help effect static` and `effect help static` lead to
  // the same page.
  const HelpCase cases[] = {
      {{"--help"}, "mirel [OPTIONS] <COMMAND>"},
      {{"-h"}, "mirel [OPTIONS] <COMMAND>"},
      {{"-vh"}, "mirel [OPTIONS] <COMMAND>"},
      {{"help"}, "mirel [OPTIONS] <COMMAND>"},
      {{"-v", "help"}, "mirel [OPTIONS] <COMMAND>"},
      {{"dpi", "--help"}, "mirel dpi [OPTIONS] [DPI]"},
      {{"help", "dpi"}, "mirel dpi [OPTIONS] [DPI]"},
      // Help is given as soon as it is asked for, whatever else is wrong.
      {{"dpi", "70000", "-h"}, "mirel dpi [OPTIONS] [DPI]"},
      {{"effect", "static", "-h"}, "mirel effect static [OPTIONS] <COLOR> [ZONE]"},
      {{"effect", "help", "static"}, "mirel effect static [OPTIONS] <COLOR> [ZONE]"},
      {{"help", "effect", "static"}, "mirel effect static [OPTIONS] <COLOR> [ZONE]"},
      {{"effect", "help"}, "mirel effect [OPTIONS] <COMMAND>"},
      {{"stages", "--help"}, "mirel stages [OPTIONS] [STAGES]..."},
      {{"udev", "install", "--help"}, "mirel udev install [OPTIONS]"},
      {{"udev", "help", "install"}, "mirel udev install [OPTIONS]"},
      {{"help", "udev", "install"}, "mirel udev install [OPTIONS]"},
      {{"help", "help"}, "mirel help [OPTIONS] [COMMAND]..."},
      {{"udev", "help", "help"}, "mirel udev help [OPTIONS] [COMMAND]..."},
  };
  for (const HelpCase& c : cases) {
    const ParseExit exit = exit_of(c.words);
    EXPECT_EQ(exit.status, 0) << joined(c.words);
    EXPECT_EQ(exit.err, "") << joined(c.words);
    EXPECT_TRUE(has_usage_line(exit.out, c.usage)) << joined(c.words) << "\n" << exit.out;
  }
}

TEST(Grammar, HelpSubcommandShowsTheFlagsPage) {
  // Pairs the two ways to ask for a page and compares their full output, so a difference between
  // them shows without the page being written out here.
  const std::pair<Words, Words> cases[] = {
      {{"help"}, {"--help"}},
      {{"help", "brightness"}, {"brightness", "--help"}},
      {{"help", "effect", "reactive"}, {"effect", "reactive", "-h"}},
      {{"udev", "help", "uninstall"}, {"udev", "uninstall", "-h"}},
  };
  for (const auto& [by_subcommand, by_flag] : cases) {
    EXPECT_EQ(exit_of(by_subcommand).out, exit_of(by_flag).out) << joined(by_subcommand);
  }
}

TEST(Grammar, TopLevelHelpPage) {
  // Compares the whole page, so the order of commands, the wording and the spacing all count.
  // Descriptions start after 26 characters: a two-space indent, the 22 characters of "-d, --device
  // <VID:PID>", the widest entry, and a two-space gap. Literals broken in mid-sentence are joined
  // by the compiler and stand for one long output line.
  EXPECT_EQ(exit_of({"--help"}).out,
            "Userspace configuration tool for Razer mice\n"
            "\n"
            "Usage: mirel [OPTIONS] <COMMAND>\n"
            "\n"
            "Commands:\n"
            "  list                    List connected and supported devices\n"
            "  info                    Show device identity and current settings\n"
            "  dpi                     Read or set the DPI. With no value, reads\n"
            "  poll                    Read or set the polling rate in Hz (one of 125, 500, 1000)\n"
            "  brightness              Read or set the brightness for a zone (0-255)\n"
            "  effect                  Apply a lighting effect to a zone\n"
            "  stages                  Read or write DPI stages. With no args, reads\n"
            "  battery                 Show battery level, charging status, and low-battery threshold\n"
            "  threshold               Read or set the low-battery threshold as a percent (0..=100)\n"
            "  idle                    Read or set the device idle / sleep timeout in seconds\n"
            "  check                   Try every setting, set each one back, and write a trace for a problem "
            "report\n"
            "  apply                   Apply the settings in a file, one command a line, to the mouse\n"
            "  save                    Print the mouse's current settings in the form that `apply` reads\n"
            "  udev                    Manage the bundled Linux udev rule that grants user access to Razer "
            "HID nodes\n"
            "  help                    Print this message or the help of the given subcommand(s)\n"
            "\n"
            "Options:\n"
            "  -v, --verbose...        Increase log verbosity. -v = info, -vv = debug, -vvv = trace\n"
            "  -d, --device <VID:PID>  Target a specific device as `VID:PID` in hex (e.g. `1532:00a3`). "
            "Default: first supported\n"
            "      --json              Print the result as one JSON document on one line\n"
            "  -h, --help              Print help\n"
            "  -V, --version           Print version\n");
}

TEST(Grammar, NestedHelpPageShowsDefaults) {
  // This page has no description, so it opens with the usage line. The defaults it prints, 2 and
  // logo, must agree with what the parser fills in, which the short `effect reactive` row of
  // kCommandCases checks. --version is missing from the options because it is accepted at the top
  // level only: `dpi --version` is a usage error.
  EXPECT_EQ(exit_of({"effect", "reactive", "--help"}).out,
            "Usage: mirel effect reactive [OPTIONS] <COLOR> [SPEED] [ZONE]\n"
            "\n"
            "Arguments:\n"
            "  <COLOR>\n"
            "  [SPEED]                 [default: 2]\n"
            "  [ZONE]                  [default: logo]\n"
            "\n"
            "Options:\n"
            "  -v, --verbose...        Increase log verbosity. -v = info, -vv = debug, -vvv = trace\n"
            "  -d, --device <VID:PID>  Target a specific device as `VID:PID` in hex (e.g. `1532:00a3`). "
            "Default: first supported\n"
            "      --json              Print the result as one JSON document on one line\n"
            "  -h, --help              Print help\n");
}

TEST(Grammar, StagesHelpPageShowsItsOwnOptionFirst) {
  // --active has no short form and is indented to line up with the other long names. The first
  // line is the summary that the top-level page lists for this command, without its column
  // padding.
  EXPECT_EQ(exit_of({"help", "stages"}).out,
            "Read or write DPI stages. With no args, reads\n"
            "\n"
            "Usage: mirel stages [OPTIONS] [STAGES]...\n"
            "\n"
            "Arguments:\n"
            "  [STAGES]...             One or more `XxY` stages, e.g. `800x800 1600x1600`. X-only also "
            "accepted\n"
            "\n"
            "Options:\n"
            "      --active <ACTIVE>   1-based active stage to make current\n"
            "  -v, --verbose...        Increase log verbosity. -v = info, -vv = debug, -vvv = trace\n"
            "  -d, --device <VID:PID>  Target a specific device as `VID:PID` in hex (e.g. `1532:00a3`). "
            "Default: first supported\n"
            "      --json              Print the result as one JSON document on one line\n"
            "  -h, --help              Print help\n");
}

TEST(Grammar, PrintsVersionOnStdout) {
  // Built from version_stamp() so that the expected line holds in any build; the form of the stamp
  // has its own test below.
  const std::string line = std::string("mirel ") + version_stamp() + "\n";
  // The version ends the parse when it is met, so in `-V dpo` the unknown subcommand is not
  // reported.
  const Words cases[] = {{"--version"}, {"-V"}, {"-v", "-V", "list"}, {"-V", "dpo"}};
  for (const Words& words : cases) {
    const ParseExit exit = exit_of(words);
    EXPECT_EQ(exit.status, 0) << joined(words);
    EXPECT_EQ(exit.out, line) << joined(words);
    EXPECT_EQ(exit.err, "") << joined(words);
  }
  // The version line says "mirel" whatever the file is called, unlike the usage lines, which
  // follow the file name.
  EXPECT_EQ(exit_of({"--version"}, "/opt/tools/mirel-dev").out, line);
}

// Whether `text` follows `pattern`, in which 'h' stands for a lower-case
// hexadecimal digit, 'd' for a decimal digit and anything else for itself.
bool follows(std::string_view text, std::string_view pattern) {
  // Has to come first: the loop indexes both texts with one counter, and operator[] does not check
  // its range.
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool digit = c >= '0' && c <= '9';
    // An upper-case A to F is refused for 'h'. As 'h' and 'd' are taken, a pattern cannot ask for
    // those two letters themselves.
    const bool ok = pattern[i] == 'h'   ? digit || (c >= 'a' && c <= 'f')
                    : pattern[i] == 'd' ? digit
                                        : c == pattern[i];
    if (!ok) return false;
  }
  return true;
}

TEST(Grammar, VersionStampHasBuildForm) {
  // The word "built" contains neither placeholder letter, so it is matched literally. So is
  // "+00:00", which means that a time with any other offset fails.
  EXPECT_TRUE(follows(version_stamp(), "hhhhhhh (hhhhhhhhhhhh, built dddd-dd-ddTdd:dd:dd+00:00)")) << version_stamp();
  // The stamp that configuring the build made, not version.cc's stand-in for
  // a build that passed none.
  EXPECT_STREQ(version_stamp(), MIREL_VERSION_STAMP);
}

TEST(Grammar, BareCommandPrintsItsHelpOnStderr) {
  // The full page appears when the level that lacks its subcommand was given no words of its own:
  // `-v effect` still gets the page of effect. `effect --device 1532:00a3` and a lone `-v` gave
  // that level an option, and kUsageErrorCases expects the short "requires a subcommand" error for
  // them.
  const std::pair<Words, Words> cases[] = {
      {{}, {"--help"}},
      {{"effect"}, {"effect", "--help"}},
      {{"udev"}, {"udev", "--help"}},
      {{"-v", "effect"}, {"effect", "--help"}},
  };
  for (const auto& [bare, asking] : cases) {
    const ParseExit exit = exit_of(bare);
    EXPECT_EQ(exit.status, 2) << joined(bare);
    EXPECT_EQ(exit.out, "") << joined(bare);
    // The text is the same page that --help prints; only the stream and the status tell a missing
    // subcommand from a request for help.
    EXPECT_EQ(exit.err, exit_of(asking).out) << joined(bare);
  }
}

// --- Usage errors -----------------------------------------------------------

struct UsageErrorCase {
  Words words;
  std::string message;  // the first line(s), after "error: "
  // Shows the level at which the parse stopped. A bad device in `-d ... list` is reported with the
  // top-level usage, while one in `dpi -d ...` comes with the usage of dpi.
  std::string usage;
};

// Words are quoted with escapes: a tab appears as \t and a byte that is not UTF-8 as \xff. The
// check is strict: C0 AF is an overlong form and ED A0 80 a surrogate, and both are refused. A
// number argument reports a bad digit for such bytes instead. Literals such as "\xFF" "1532:008a"
// are split because a hex escape takes in all the hex digits after it, so in one piece the 1532
// would become part of the escape.
const UsageErrorCase kUsageErrorCases[] = {
    {{"dpo"}, "unrecognized subcommand \"dpo\"", "mirel [OPTIONS] <COMMAND>"},
    {{"effect", "statik"}, "unrecognized subcommand \"statik\"", "mirel effect [OPTIONS] <COMMAND>"},
    {{"Dpi"}, "unrecognized subcommand \"Dpi\"", "mirel [OPTIONS] <COMMAND>"},
    {{"dp"}, "unrecognized subcommand \"dp\"", "mirel [OPTIONS] <COMMAND>"},
    {{"--", "list"}, "unexpected argument \"list\" found", "mirel [OPTIONS] <COMMAND>"},
    {{"--bogus", "list"}, "unexpected argument \"--bogus\" found", "mirel [OPTIONS] <COMMAND>"},
    {{"dpi", "-x"}, "unexpected argument \"-x\" found", "mirel dpi [OPTIONS] [DPI]"},
    {{"dpi", "1", "2"}, "unexpected argument \"2\" found", "mirel dpi [OPTIONS] [DPI]"},
    {{"dpi", "1", "a\"b\tc"}, "unexpected argument \"a\\\"b\\tc\" found", "mirel dpi [OPTIONS] [DPI]"},
    {{"list", "dpi"}, "unexpected argument \"dpi\" found", "mirel list [OPTIONS]"},
    {{"list", "--", "-v"}, "unexpected argument \"-v\" found", "mirel list [OPTIONS]"},
    {{"udev", "show", "--yes"}, "unexpected argument \"--yes\" found", "mirel udev show [OPTIONS]"},
    {{"dpi", "--version"}, "unexpected argument \"--version\" found", "mirel dpi [OPTIONS] [DPI]"},
    {{"effect", "-V"}, "unexpected argument \"-V\" found", "mirel effect [OPTIONS] <COMMAND>"},
    {{"effect", "static"}, "the following required arguments were not provided:\n  <COLOR>",
     "mirel effect static [OPTIONS] <COLOR> [ZONE]"},
    {{"effect", "breath-dual", "ff0000"}, "the following required arguments were not provided:\n  <COLOR2>",
     "mirel effect breath-dual [OPTIONS] <COLOR1> <COLOR2> [ZONE]"},
    {{"effect", "breath-dual"}, "the following required arguments were not provided:\n  <COLOR1>\n  <COLOR2>",
     "mirel effect breath-dual [OPTIONS] <COLOR1> <COLOR2> [ZONE]"},
    {{"dpi", "70000"}, "invalid value \"70000\" for '[DPI]': number too large to fit in target type",
     "mirel dpi [OPTIONS] [DPI]"},
    {{"poll", "fast"}, "invalid value \"fast\" for '[HZ]': invalid digit found in string",
     "mirel poll [OPTIONS] [HZ]"},
    {{"idle", "-5"}, "invalid value \"-5\" for '[SECONDS]': invalid digit found in string",
     "mirel idle [OPTIONS] [SECONDS]"},
    {{"brightness", "logo", "256"}, "invalid value \"256\" for '[VALUE]': number too large to fit in target type",
     "mirel brightness [OPTIONS] [ZONE] [VALUE]"},
    {{"effect", "reactive", "ff0000", "scroll"},
     "invalid value \"scroll\" for '[SPEED]': invalid digit found in string",
     "mirel effect reactive [OPTIONS] <COLOR> [SPEED] [ZONE]"},
    {{"stages", "--active", "x", "800"}, "invalid value \"x\" for '--active <ACTIVE>': invalid digit found in string",
     "mirel stages [OPTIONS] [STAGES]..."},
    {{"stages", "--active="}, "invalid value \"\" for '--active <ACTIVE>': cannot parse integer from empty string",
     "mirel stages [OPTIONS] [STAGES]..."},
    {{"brightness", "sc\xFFll"}, "invalid value \"sc\\xffll\" for '[ZONE]': not valid UTF-8 text",
     "mirel brightness [OPTIONS] [ZONE] [VALUE]"},
    {{"stages", "800", "\xC0\xAF"}, "invalid value \"\\xc0\\xaf\" for '[STAGES]...': not valid UTF-8 text",
     "mirel stages [OPTIONS] [STAGES]..."},
    {{"-d", "\xED\xA0\x80", "list"},
     "invalid value \"\\xed\\xa0\\x80\" for '--device <VID:PID>': not valid UTF-8 text",
     "mirel [OPTIONS] <COMMAND>"},
    {{"dpi", "--device"}, "a value is required for '--device <VID:PID>' but none was supplied",
     "mirel dpi [OPTIONS] [DPI]"},
    {{"stages", "800", "--active"}, "a value is required for '--active <ACTIVE>' but none was supplied",
     "mirel stages [OPTIONS] [STAGES]..."},
    {{"--verbose=3", "list"}, "unexpected value \"3\" for '--verbose' found; it takes no value",
     "mirel [OPTIONS] <COMMAND>"},
    {{"udev", "install", "--yes=false"}, "unexpected value \"false\" for '--yes' found; it takes no value",
     "mirel udev install [OPTIONS]"},
    {{"help", "foo"}, "unrecognized subcommand \"foo\"", "mirel [OPTIONS] <COMMAND>"},
    {{"help", "effect", "statik"}, "unrecognized subcommand \"statik\"", "mirel effect [OPTIONS] <COMMAND>"},
    {{"help", "dpi", "extra"}, "unrecognized subcommand \"extra\"", "mirel dpi [OPTIONS] [DPI]"},
    {{"-v"},
     "'mirel' requires a subcommand but one was not provided\n"
     "  [subcommands: list, info, dpi, poll, brightness, effect, stages, battery, threshold, idle, check, apply, "
     "save, udev, help]",
     "mirel [OPTIONS] <COMMAND>"},
    {{"effect", "--device", "1532:00a3"},
     "'mirel effect' requires a subcommand but one was not provided\n"
     "  [subcommands: none, spectrum, breath-random, static, breath-single, breath-dual, reactive, help]",
     "mirel effect [OPTIONS] <COMMAND>"},
    {{"udev", "-v"},
     "'mirel udev' requires a subcommand but one was not provided\n"
     "  [subcommands: install, uninstall, show, help]",
     "mirel udev [OPTIONS] <COMMAND>"},
    // The watch's options: its range, its form's words, and the options
    // that only go with it.
    {{"battery", "--watch", "0"}, "invalid value \"0\" for '--watch [<SECONDS>]': 0 is not in 1..=3600",
     "mirel battery [OPTIONS]"},
    {{"battery", "--watch=3601"}, "invalid value \"3601\" for '--watch [<SECONDS>]': 3601 is not in 1..=3600",
     "mirel battery [OPTIONS]"},
    {{"battery", "--watch", "soon"}, "invalid value \"soon\" for '--watch [<SECONDS>]': invalid digit found in string",
     "mirel battery [OPTIONS]"},
    {{"battery", "--watch", "--format", "polybar"},
     "invalid value \"polybar\" for '--format <FORMAT>': possible values: waybar", "mirel battery [OPTIONS]"},
    {{"battery", "--format", "waybar"},
     "the argument '--format <FORMAT>' can only be used with '--watch [<SECONDS>]'", "mirel battery [OPTIONS]"},
    {{"battery", "--notify"}, "the argument '--notify' can only be used with '--watch [<SECONDS>]'",
     "mirel battery [OPTIONS]"},
    {{"--json", "battery", "--watch", "--format", "waybar"},
     "the argument '--format <FORMAT>' cannot be used with '--json'", "mirel battery [OPTIONS]"},
    {{"battery", "--watch", "5", "6"}, "unexpected argument \"6\" found", "mirel battery [OPTIONS]"},
    {{"battery", "--watch", "--", "5"}, "unexpected argument \"5\" found", "mirel battery [OPTIONS]"},
    {{"dpi", "--watch"}, "unexpected argument \"--watch\" found", "mirel dpi [OPTIONS] [DPI]"},
    {{"threshold", "--notify"}, "unexpected argument \"--notify\" found", "mirel threshold [OPTIONS] [PERCENT]"},
    {{"battery", "--format"}, "a value is required for '--format <FORMAT>' but none was supplied",
     "mirel battery [OPTIONS]"},
    // Values written onto their option are read like any other.
    {{"--device=\xFF" "1532:008a", "dpi"},
     "invalid value \"\\xff1532:008a\" for '--device <VID:PID>': not valid UTF-8 text", "mirel [OPTIONS] <COMMAND>"},
    {{"-d\xFF" "1532:008a", "dpi"},
     "invalid value \"\\xff1532:008a\" for '--device <VID:PID>': not valid UTF-8 text", "mirel [OPTIONS] <COMMAND>"},
    {{"dpi", "-d", "\xFF" "1532:008a"},
     "invalid value \"\\xff1532:008a\" for '--device <VID:PID>': not valid UTF-8 text", "mirel dpi [OPTIONS] [DPI]"},
    {{"stages", "--active=\xFF" "1", "800"},
     "invalid value \"\\xff1\" for '--active <ACTIVE>': invalid digit found in string",
     "mirel stages [OPTIONS] [STAGES]..."},
    {{"brightness", "\xFF" "logo"}, "invalid value \"\\xfflogo\" for '[ZONE]': not valid UTF-8 text",
     "mirel brightness [OPTIONS] [ZONE] [VALUE]"},
    // A flag takes no value at all, not even an empty one.
    {{"--verbose=true", "list"}, "unexpected value \"true\" for '--verbose' found; it takes no value",
     "mirel [OPTIONS] <COMMAND>"},
    {{"--verbose=", "list"}, "unexpected value \"\" for '--verbose' found; it takes no value",
     "mirel [OPTIONS] <COMMAND>"},
    {{"list", "-v", "--verbose="}, "unexpected value \"\" for '--verbose' found; it takes no value",
     "mirel list [OPTIONS]"},
    {{"udev", "install", "--yes=true"}, "unexpected value \"true\" for '--yes' found; it takes no value",
     "mirel udev install [OPTIONS]"},
    {{"udev", "uninstall", "--yes="}, "unexpected value \"\" for '--yes' found; it takes no value",
     "mirel udev uninstall [OPTIONS]"},
    {{"--help=no"}, "unexpected value \"no\" for '--help' found; it takes no value", "mirel [OPTIONS] <COMMAND>"},
    {{"--version="}, "unexpected value \"\" for '--version' found; it takes no value", "mirel [OPTIONS] <COMMAND>"},
    // A short flag names itself, not the rest of the word.
    {{"-v=true", "list"}, "unexpected value \"true\" for '-v' found; it takes no value", "mirel [OPTIONS] <COMMAND>"},
    {{"dpi", "-vv="}, "unexpected value \"\" for '-v' found; it takes no value", "mirel dpi [OPTIONS] [DPI]"},
    {{"udev", "install", "-vy=1"}, "unexpected value \"1\" for '-y' found; it takes no value",
     "mirel udev install [OPTIONS]"},
};

// One pass checks both forms of an error: err, with its prefix and usage line, and reason, which
// holds the message without them.
TEST(Grammar, UsageErrors) {
  for (const UsageErrorCase& c : kUsageErrorCases) {
    const ParseExit exit = exit_of(c.words);
    EXPECT_EQ(exit.status, 2) << joined(c.words);
    EXPECT_EQ(exit.out, "") << joined(c.words);
    // The newline marks the end of the message, so extra words on its last line fail the row. A
    // tip may follow further down.
    EXPECT_TRUE(exit.err.starts_with("error: " + c.message + "\n")) << joined(c.words) << "\n" << exit.err;
    EXPECT_TRUE(has_usage_line(exit.err, c.usage)) << joined(c.words) << "\n" << exit.err;
    // What a settings file reports: the message and its tip, no usage line.
    EXPECT_TRUE(exit.reason.starts_with(c.message)) << joined(c.words) << "\n" << exit.reason;
    EXPECT_EQ(exit.reason.find("Usage:"), std::string::npos) << joined(c.words) << "\n" << exit.reason;
  }
}

TEST(Grammar, UsageErrorLayout) {
  // The blocks are the message, the tip and the usage, set apart by blank lines. The other tests
  // look only at single lines, so this is where their order and spacing are pinned.
  EXPECT_EQ(exit_of({"dpo"}).err,
            "error: unrecognized subcommand \"dpo\"\n"
            "\n"
            "  tip: a similar subcommand exists: 'dpi'\n"
            "\n"
            "Usage: mirel [OPTIONS] <COMMAND>\n"
            "\n"
            "For more information, try '--help'.\n");
  // With no tip its block is dropped together with its blank line. The first color was given, so
  // only <COLOR2> is listed as missing.
  EXPECT_EQ(exit_of({"effect", "breath-dual", "ff0000"}).err,
            "error: the following required arguments were not provided:\n"
            "  <COLOR2>\n"
            "\n"
            "Usage: mirel effect breath-dual [OPTIONS] <COLOR1> <COLOR2> [ZONE]\n"
            "\n"
            "For more information, try '--help'.\n");
  // An unknown option gets a different tip, which names the "--" that would turn it into a value.
  EXPECT_EQ(exit_of({"brightness", "-x"}).err,
            "error: unexpected argument \"-x\" found\n"
            "\n"
            "  tip: to pass it as a value, put '--' before it\n"
            "\n"
            "Usage: mirel brightness [OPTIONS] [ZONE] [VALUE]\n"
            "\n"
            "For more information, try '--help'.\n");
  // In reason the tip follows on the very next line, and there is neither an "error: " prefix nor
  // a newline at the end.
  EXPECT_EQ(exit_of({"dpo"}).reason, "unrecognized subcommand \"dpo\"\n  tip: a similar subcommand exists: 'dpi'");
  // A command with subcommands given none shows its help, but has a reason too.
  EXPECT_EQ(exit_of({"udev"}).reason,
            "'mirel udev' requires a subcommand but one was not provided\n"
            "  [subcommands: install, uninstall, show, help]");
}

struct SuggestionCase {
  Words words;
  // Absent means that the error must carry no tip at all.
  std::optional<std::string> suggestion;
};

TEST(Grammar, SuggestsCloseSubcommand) {
  // A near miss can be a wrong, swapped or missing letter. One letter short is close enough, as
  // "dp" for dpi and "pol" for poll, but two are not: "po" and "d" get no tip. Case matters when a
  // command is matched but does not prevent the tip, so "DPI" is refused and still leads to dpi.
  // Names are looked up at the level where the word stood, which is how "statik" finds static
  // under effect.
  const SuggestionCase cases[] = {
      {{"dpo"}, "dpi"},
      {{"lsit"}, "list"},
      {{"DPI"}, "dpi"},
      {{"brightnes"}, "brightness"},
      {{"thresold", "50"}, "threshold"},
      {{"effect", "statik"}, "static"},
      {{"effect", "breath_dual"}, "breath-dual"},
      {{"udev", "instal"}, "install"},
      {{"help", "dpo"}, "dpi"},
      {{"pol"}, "poll"},
      {{"dp"}, "dpi"},
      {{"po"}, std::nullopt},
      {{"d"}, std::nullopt},
      {{"xyz"}, std::nullopt},
      {{"effect", "rainbow"}, std::nullopt},
  };
  for (const SuggestionCase& c : cases) {
    const std::string err = exit_of(c.words).err;
    if (c.suggestion) {
      // Matches the whole tip line with its quotes, so a longer name that contains the expected
      // one does not pass.
      EXPECT_NE(err.find("\n  tip: a similar subcommand exists: '" + *c.suggestion + "'\n"), std::string::npos)
          << joined(c.words) << "\n" << err;
    } else {
      EXPECT_EQ(err.find("tip:"), std::string::npos) << joined(c.words) << "\n" << err;
    }
  }
}

TEST(Grammar, UsageLinesNameTheProgramFile) {
  // Only the last part of the path is shown. The third check is there because the "requires a
  // subcommand" message names the program in its own text as well as in the usage line.
  constexpr const char* kRenamed = "/opt/tools/mirel-dev";
  EXPECT_TRUE(has_usage_line(exit_of({"dpi", "--help"}, kRenamed).out, "mirel-dev dpi [OPTIONS] [DPI]"));
  EXPECT_TRUE(has_usage_line(exit_of({"dpo"}, kRenamed).err, "mirel-dev [OPTIONS] <COMMAND>"));
  EXPECT_NE(exit_of({"-v"}, kRenamed).err.find("'mirel-dev' requires a subcommand"), std::string::npos);
}

TEST(Grammar, ShortDeviceOptionTakesTheTextAfterItsEqualsSign) {
  // An equals sign right after -d joins the value and is dropped, alone or at the end of a group
  // such as -vd. With `-d=` the value is empty and complete, so the -v that follows is not taken
  // as the device. One sign goes and the rest stays: "-d==1532:008a" leaves "=1532:008a".
  const DeviceCase cases[] = {
      {{"-d=1532:008a", "dpi"}, "1532:008a"},
      {{"-vd=1532:008a", "dpi"}, "1532:008a"},
      {{"dpi", "-d=", "-v"}, ""},
      // Only the one sign that joins the value to the option goes.
      {{"-d==1532:008a", "dpi"}, "=1532:008a"},
      {{"--device==x", "dpi"}, "=x"},
  };
  for (const DeviceCase& c : cases) {
    EXPECT_EQ(cli_of(c.words).device, c.expected) << joined(c.words);
  }
}

}  // namespace
}  // namespace mirel::cli
