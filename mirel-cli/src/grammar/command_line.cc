/*
 * Turns the process's arguments into a Cli, or into the exit status and text that end the run.
 * read_words first sorts the words into levels, one for the program and one for each command
 * chosen under it, and notes what stopped it. Binder then checks that Reading in a fixed order and
 * runs the store functions of the table rows, which write the values into its Cli. Later checks
 * depend on those stores, so the steps cannot be reordered freely.
 */
#include "grammar/command_line.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "grammar/command_table.h"
#include "grammar/help_text.h"
#include "grammar/numbers.h"
#include "grammar/word_reader.h"
#include "utf8.h"

namespace mirel::cli {
namespace {

// The second half of parsing: what the reading found, turned into a Cli or
// into the help, version or usage error that ends the run. The checks run
// most urgent first: help and version as soon as they are read, then words
// that nothing took, then what stopped the reading, then values that do not
// read, then what is missing.
class Binder {
 public:
  // program_name is static because it runs while the members are still being initialised. args_ is
  // only a view, so the argument array has to outlive the Binder.
  Binder(std::span<const char* const> args, Reading reading)
      : args_(args), program_(program_name(args)), reading_(std::move(reading)) {}

  // A filled optional from a step ends the run. take_values has to come before
  // json_without_document, which reads the format and command that the stores have written. The
  // Cli is moved out at the end, so bind works once per Binder.
  std::variant<Cli, ParseExit> bind() {
    if (auto exit = stopped_early()) return *std::move(exit);
    if (auto exit = take_values()) return *std::move(exit);
    if (auto exit = missing()) return *std::move(exit);
    if (auto exit = options_apart()) return *std::move(exit);
    if (auto exit = json_without_document()) return *std::move(exit);
    // Reached by a bare `help` too: its COMMAND position is OneOrMore, not Required, so missing()
    // lets it pass. The row is recognised by its address, not its name.
    if (&last() == &help_command()) return help_for_words();
    return std::move(cli_);
  }

 private:
  // Both helpers need at least one level: back() on an empty vector is undefined, and deepest()
  // would wrap around.
  const CommandRow& last() const { return *reading_.levels.back().command; }
  std::size_t deepest() const { return reading_.levels.size() - 1; }

  // The program's name and the commands chosen down to `depth`: "mirel effect".
  std::string path(std::size_t depth) const {
    std::string path = program_;
    // Level 0 is the program itself, already present under the file name it was run by, so the
    // command names start at 1.
    for (std::size_t i = 1; i <= depth; ++i) {
      path += ' ';
      path += reading_.levels[i].command->name;
    }
    return path;
  }

  // "/usr/bin/mirel" gives "mirel". A null or absent args[0], or a path that ends in a slash,
  // falls back to the root row's name, so usage lines always have a name to show.
  static std::string program_name(std::span<const char* const> args) {
    const std::string_view fallback = grammar_root().name;
    if (args.empty() || args[0] == nullptr) return std::string(fallback);
    const std::string_view path = args[0];
#ifdef _WIN32
    const std::size_t slash = path.find_last_of("/\\");
#else
    const std::size_t slash = path.rfind('/');
#endif
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return std::string(name.empty() ? fallback : name);
  }

  // Help, version, a word that nothing took, or what stopped the reading.
  std::optional<ParseExit> stopped_early() const {
    // Asking for --json together with help or the version is a usage error, and it is tested
    // before either text is returned.
    const bool stops_with_output =
        std::holds_alternative<HelpAsked>(reading_.stop) || std::holds_alternative<VersionAsked>(reading_.stop);
    if (stops_with_output && json_given()) {
      return json_refused(std::holds_alternative<HelpAsked>(reading_.stop) ? "--help" : "--version");
    }
    if (std::holds_alternative<HelpAsked>(reading_.stop)) {
      return ParseExit{0, help_page(path(deepest()), last()), "", ""};
    }
    if (std::holds_alternative<VersionAsked>(reading_.stop)) return ParseExit{0, version_line(), "", ""};
    // A leftover word is reported ahead of a flag given a value or an option lacking one, so the
    // user sees that error first even if the reading also stopped on another.
    if (const auto& leftover = reading_.leftover) return unexpected_word(*leftover);
    if (const auto* flag = std::get_if<FlagGivenValue>(&reading_.stop)) {
      return usage_error(path(deepest()), last(),
                         "unexpected value " + debug_quoted(flag->value) + " for '" + flag->name +
                             "' found; it takes no value");
    }
    if (const auto* no_value = std::get_if<ValueMissing>(&reading_.stop)) {
      return usage_error(path(deepest()), last(),
                         "a value is required for '" + option_in_message(*no_value->option) +
                             "' but none was supplied");
    }
    return std::nullopt;
  }

  // Whether --json was among the options, read or not.
  bool json_given() const {
    // Looks through the words read rather than at cli_.format, since no store has run yet when
    // stopped_early asks.
    for (const Level& level : reading_.levels) {
      for (const auto& [option, word] : level.options) {
        if (option->name == "json") return true;
      }
    }
    return false;
  }

  ParseExit json_refused(std::string_view other) const {
    return usage_error(path(deepest()), last(),
                       "the argument '--json' cannot be used with '" + std::string(other) +
                           "': it prints no JSON document");
  }

  // --json with a command that prints no result it could give as a document.
  std::optional<ParseExit> json_without_document() const {
    if (cli_.format != Format::Json) return std::nullopt;
    // The help command has no start function, so cli_.command still holds the variant's default
    // here. It must be turned away before the visit below, which would otherwise judge that
    // unrelated command.
    if (&last() == &help_command()) return json_refused("help");
    // The answer comes from a constant in the type of the arguments, so an alternative of Command
    // without kDocument does not compile.
    const bool has_document = std::visit(
        []<typename Args>(const Args&) { return Args::kDocument == Document::Json; }, cli_.command);
    if (has_document) return std::nullopt;
    std::string command;
    // Skips level 0, so the message names the command without the program: levels for the root,
    // `effect` and `static` give "effect static".
    for (std::size_t depth = 1; depth <= deepest(); ++depth) {
      command += (depth > 1 ? " " : "") + std::string(reading_.levels[depth].command->name);
    }
    return json_refused(command);
  }

  ParseExit unexpected_word(const Leftover& leftover) const {
    const CommandRow& command = *reading_.levels[leftover.depth].command;
    // A lone "-" counts as an ordinary word, while "-5" looks like an option. After a "--", even a
    // plain word is reported as an unexpected argument and not as an unknown subcommand.
    const bool looks_like_option = leftover.word.size() > 1 && leftover.word[0] == '-';
    if (!command.subcommands.empty() && !leftover.options_ended && !looks_like_option) {
      return unrecognized_subcommand(path(leftover.depth), command, leftover.word);
    }
    const bool takes_values = !command.positionals.empty();
    // The hint about "--" appears only where a position could take the word: a leftover "-5" gets
    // it at `dpi`, which has a position, but not at `list`, which has none.
    return usage_error(path(leftover.depth), command, "unexpected argument " + debug_quoted(leftover.word) + " found",
                       looks_like_option && takes_values ? "to pass it as a value, put '--' before it" : "");
  }

  // Reads one value of `kind`; the reason when it is refused.
  static std::optional<std::string_view> read_value(ValueKind kind, std::string_view word, ArgumentValue& value) {
    // Set for numbers too, because outside_option compares choices with the text and the store of
    // --watch tests whether it is empty.
    value.text = word;
    switch (kind) {
      case ValueKind::Text:
      case ValueKind::Zone:
      case ValueKind::Device:
        if (!is_valid_utf8(word)) return "not valid UTF-8 text";
        return std::nullopt;
      case ValueKind::Number8: {
        const auto number = parse_unsigned<std::uint8_t>(word);
        // The reason is returned as a view while the local result goes away, so the message has to
        // refer to text that outlives it.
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

  // What an option's own range or choices say against a value of the right
  // kind.
  static std::optional<std::string> outside_option(const OptionRow& option, const ArgumentValue& value) {
    const bool numeric = option.kind == ValueKind::Number8 || option.kind == ValueKind::Number16;
    // Both ends are allowed. With a range of 1 to 3600, the value 0 gives "0 is not in 1..=3600".
    if (numeric && (value.number < option.range.min || value.number > option.range.max)) {
      return std::to_string(value.number) + " is not in " + std::to_string(option.range.min) +
             "..=" + std::to_string(option.range.max);
    }
    if (option.choices.empty()) return std::nullopt;
    std::string listed;
    // The list for the message is built while searching and is dropped as soon as a choice
    // matches.
    for (const std::string_view choice : option.choices) {
      if (choice == value.text) return std::nullopt;
      listed += (listed.empty() ? "" : ", ") + std::string(choice);
    }
    return "possible values: " + listed;
  }

  // The option given by `name` at any level, if it was.
  const OptionRow* option_given(std::string_view name) const {
    // Searches all levels, so a global option counts whether it was typed before or after the
    // command.
    for (const Level& level : reading_.levels) {
      for (const auto& [option, word] : level.options) {
        if (option->name == name) return option;
      }
    }
    return nullptr;
  }

  // An option given without the one it only works with, or with one it
  // cannot go with.
  std::optional<ParseExit> options_apart() const {
    for (const Level& level : reading_.levels) {
      for (const auto& [option, word] : level.options) {
        // For example, `battery --notify` without --watch ends here, because the notify row names
        // "watch" as the option it needs.
        if (!option->needs_option.empty() && option_given(option->needs_option) == nullptr) {
          const OptionRow* needed = nullptr;
          // The needed option was not given, so the reading has no row for it. It is looked up
          // among the options this command declares, to show it in the same form as other
          // messages; the bare long name serves if it is not there.
          for (const OptionRow* candidate : options_of(*level.command)) {
            if (candidate->name == option->needs_option) needed = candidate;
          }
          return usage_error(path(deepest()), last(),
                             "the argument '" + option_in_message(*option) + "' can only be used with '" +
                                 (needed ? option_in_message(*needed) : "--" + std::string(option->needs_option)) +
                                 "'");
        }
        // One of the two rows is enough to declare a conflict: "format" names "json", and the pair
        // is found in whichever order they were typed.
        const OptionRow* other = option->conflicts_with.empty() ? nullptr : option_given(option->conflicts_with);
        if (other != nullptr) {
          return usage_error(path(deepest()), last(),
                             "the argument '" + option_in_message(*option) + "' cannot be used with '" +
                                 option_in_message(*other) + "'");
        }
      }
    }
    return std::nullopt;
  }

  // Shows the usage of the command at the level where the word was given, which may lie above the
  // deepest one.
  ParseExit refused(std::size_t depth, std::string_view word, const std::string& argument,
                    std::string_view reason) const {
    return usage_error(path(depth), *reading_.levels[depth].command,
                       "invalid value " + debug_quoted(word) + " for '" + argument + "': " + std::string(reason));
  }

  // Goes by declaration first and typing order second. With two bad values, the option declared
  // earlier is the one reported; when an option is repeated, its store runs for each occurrence,
  // so -v adds up and a later --device replaces an earlier one.
  std::optional<ParseExit> take_options(std::size_t depth, std::span<const OptionRow* const> declared) {
    const Level& level = reading_.levels[depth];
    for (const OptionRow* option : declared) {
      for (const auto& [given, word] : level.options) {
        if (given != option) continue;
        ArgumentValue value;
        // An option whose value is optional may come with an empty word, as a bare --watch does.
        // Reading and range checks are skipped then, and the store sees empty text and the number
        // 0.
        const bool left_out = option->value_presence == Presence::Optional && word.empty();
        if (option->may_take_value() && !left_out) {
          // Spelled as a construction because std::string does not convert implicitly from
          // string_view.
          std::optional<std::string> reason(read_value(option->kind, word, value));
          if (!reason) reason = outside_option(*option, value);
          if (reason) return refused(depth, word, option_in_message(*option), *reason);
        }
        option->store(cli_, value);
      }
    }
    return std::nullopt;
  }

  std::optional<ParseExit> take_positionals(std::size_t depth) {
    const Level& level = reading_.levels[depth];
    for (const PositionalRow& positional : level.command->positionals) {
      for (const auto& [given, word] : level.positionals) {
        // Words are matched to positions by the row's address, so a OneOrMore position collects
        // several words here.
        if (given != &positional) continue;
        ArgumentValue value;
        if (const auto reason = read_value(positional.kind, word, value)) {
          return refused(depth, word, positional_label(positional), *reason);
        }
        // The COMMAND position of `help` has no store. Its words are still checked as UTF-8 and
        // stay in the reading for help_for_words.
        if (positional.store != nullptr) positional.store(cli_, value);
      }
    }
    return std::nullopt;
  }

  // The values, level by level, each argument in the order declared (the
  // command's own options, its positions, the global options), each word in
  // command-line order.
  std::optional<ParseExit> take_values() {
    // Must precede the stores: they fetch their argument type from the variant, and std::get
    // throws if another one is held. A command with subcommands has no start, and missing()
    // reports it afterwards.
    if (last().start != nullptr) cli_.command = last().start();
    for (std::size_t depth = 0; depth < reading_.levels.size(); ++depth) {
      const std::vector<const OptionRow*> options = options_of(*reading_.levels[depth].command);
      const std::size_t own = reading_.levels[depth].command->options.size();
      const std::span<const OptionRow* const> all(options);
      // options_of lists the command's own options first, so cutting the list at `own` lets the
      // positions be read between them and the global options.
      if (auto error = take_options(depth, all.first(own))) return error;
      if (auto error = take_positionals(depth)) return error;
      if (auto error = take_options(depth, all.subspan(own))) return error;
    }
    return std::nullopt;
  }

  // A command with subcommands given none, or required positions not filled.
  std::optional<ParseExit> missing() const {
    const Level& leaf = reading_.levels.back();
    const std::string here = path(deepest());
    if (!last().subcommands.empty()) {
      std::string listed;
      for (const CommandRow* sub : subcommands_of(last())) {
        listed += (listed.empty() ? "" : ", ") + std::string(sub->name);
      }
      ParseExit error = usage_error(here, last(),
                                    "'" + here + "' requires a subcommand but one was not provided\n" +
                                        "  [subcommands: " + listed + "]");
      // Nothing at all after the command: show what it offers.
      std::size_t words_after = args_.size() - 1 - leaf.entered_at;
      if (reading_.options_end && *reading_.options_end > leaf.entered_at) --words_after;
      // Only the error text is replaced; the status and the reason remain those of a usage error.
      if (words_after == 0) error.err = help_page(here, last());
      return error;
    }
    std::string unfilled;
    // `effect breath-dual ff0000` fills one position, so the search starts at COLOR2, which is
    // required and reported, and passes over the optional ZONE. OneOrMore positions are not
    // reported either, so `stages` may stand alone.
    for (std::size_t position = leaf.filled; position < last().positionals.size(); ++position) {
      if (last().positionals[position].presence == Presence::Required) {
        unfilled += "\n  " + positional_label(last().positionals[position]);
      }
    }
    if (unfilled.empty()) return std::nullopt;
    return usage_error(here, last(), "the following required arguments were not provided:" + unfilled);
  }

  // `help NAME...` shows the help of the command that the names lead to from
  // the level where `help` was given.
  ParseExit help_for_words() const {
    // `help` is only found beneath a command with subcommands, so there is a level above it to
    // start from.
    const CommandRow* target = reading_.levels[deepest() - 1].command;
    std::string target_path = path(deepest() - 1);
    for (const auto& [positional, name] : reading_.levels.back().positionals) {
      // Goes one level down per name: `help effect static` moves from the root to `effect` to
      // `static`. An unknown name is reported against the command reached so far.
      const CommandRow* sub = find_subcommand(*target, name);
      if (sub == nullptr) return unrecognized_subcommand(target_path, *target, name);
      target = sub;
      target_path += " " + std::string(name);
    }
    return ParseExit{0, help_page(target_path, *target), "", ""};
  }

  std::span<const char* const> args_;
  std::string program_;
  Reading reading_;
  // Holds defaults until take_values runs.
  Cli cli_;
};

}  // namespace

std::variant<Cli, ParseExit> parse_command_line(std::span<const char* const> args) {
  return Binder(args, read_words(args)).bind();
}

}  // namespace mirel::cli
