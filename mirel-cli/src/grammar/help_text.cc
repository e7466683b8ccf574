/*
 * Turns the grammar's command rows into the text the user sees: the help page, the labels of
 * arguments and options, usage errors and the version line. A help page first collects its entries
 * as label and text pairs, then measures them, then renders them, because the column depends on
 * the widest label of the whole page. Help pages and usage errors share one usage line. An unknown
 * subcommand is compared with the command's nested names, and a close one becomes the tip of a
 * usage error. The functions only build and return values; they print nothing.
 */
#include "grammar/help_text.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ascii.h"
#include "grammar/version.h"
#include "utf8.h"

namespace mirel::cli {
namespace {

// "-d, --device <VID:PID>", "    --active <ACTIVE>", "-v, --verbose..."
std::string option_label(const OptionRow& option) {
  // Without a letter, four spaces take the place of "-d, ", so that the long names line up.
  std::string label = option.letter != '\0' ? std::string{'-', option.letter, ','} + " " : "    ";
  label += "--" + std::string(option.name);
  if (!option.value_name.empty()) {
    label += " " + option_value_label(option);
  } else if (option.action == OptionAction::Count) {
    label += "...";
  }
  return label;
}

// For a command named "dpi" with one optional position DPI, the path "mirel dpi" gives "mirel dpi
// [OPTIONS] [DPI]".
std::string usage_line(const std::string& path, const CommandRow& command) {
  std::string usage = path + " [OPTIONS]";
  if (!command.subcommands.empty()) usage += " <COMMAND>";
  for (const PositionalRow& positional : command.positionals) {
    usage += ' ';
    usage += positional_label(positional);
  }
  return usage;
}

// Edits (insertions, deletions, substitutions and swaps of neighbours) that
// turn `from` into `to`.
std::size_t edit_distance(std::string_view from, std::string_view to) {
  // d[i][j] is the number of edits that turn the first i characters of `from` into the first j of
  // `to`. The first column is all deletions and the first row all insertions.
  std::vector<std::vector<std::size_t>> d(from.size() + 1, std::vector<std::size_t>(to.size() + 1));
  for (std::size_t i = 0; i <= from.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= to.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= from.size(); ++i) {
    for (std::size_t j = 1; j <= to.size(); ++j) {
      const std::size_t substitution = from[i - 1] == to[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + substitution});
      // A swap of neighbours counts as one edit: "lsit" to "list" reaches d[3][3] = d[1][1] + 1 =
      // 1, where substitutions alone would cost 2. The tests on i and j come first because the
      // indices are unsigned and would wrap below zero.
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
  const std::string lowered = ascii_lowered(typed);
  std::optional<std::string_view> best;
  // One more than the limit, so the strict comparison below accepts at most two edits; on a tie
  // the earlier row stays.
  std::size_t best_distance = kMaxEdits + 1;
  for (const CommandRow* sub : subcommands_of(command)) {
    const std::size_t distance = edit_distance(lowered, sub->name);
    // "dp" is one edit from "dpi" and passes, since 1 < 2. A single letter passes only at distance
    // 0, and an empty word never does.
    if (distance < best_distance && distance < typed.size()) {
      best = sub->name;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace

std::string positional_label(const PositionalRow& positional) {
  const std::string name(positional.name);
  switch (positional.presence) {
    case Presence::Required: return "<" + name + ">";
    case Presence::OneOrMore: return "[" + name + "]...";
    case Presence::Optional: break;
  }
  return "[" + name + "]";
}

// An optional value keeps its angle brackets inside the square ones, as in "[<SECONDS>]".
std::string option_value_label(const OptionRow& option) {
  const std::string value = "<" + std::string(option.value_name) + ">";
  return option.value_presence == Presence::Optional ? "[" + value + "]" : value;
}

// Names the option by its long form only, with its value label if it has one.
std::string option_in_message(const OptionRow& option) {
  if (option.value_name.empty()) return "--" + std::string(option.name);
  return "--" + std::string(option.name) + " " + option_value_label(option);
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
    if (positional.fallback != nullptr) {
      // The separating space is added only when there is help text before the default.
      text += (text.empty() ? "" : " ") + std::string("[default: ") + positional.fallback() + "]";
    }
    arguments.emplace_back(positional_label(positional), std::move(text));
  }
  Entries options;
  for (const OptionRow* option : options_of(command)) options.emplace_back(option_label(*option), option->help);

  // One width for all three sections; it must be final before `render` captures it by value. No
  // label is longer, so the subtraction there cannot wrap.
  std::size_t width = 0;
  for (const Entries* section : {&commands, &arguments, &options}) {
    for (const auto& [label, text] : *section) width = std::max(width, label.size());
  }
  const auto render = [width](std::string_view title, const Entries& entries) {
    if (entries.empty()) return std::string();
    std::string out = "\n" + std::string(title) + ":\n";
    for (const auto& [label, text] : entries) {
      out += "  " + label;
      // With a width of 10, a 4-character label gets 10 - 4 + 2 = 8 spaces. An entry without text
      // gets no trailing spaces.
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

// Builds two texts side by side: `err` is the full output with prefix, usage line and help hint,
// while `reason` holds just the message and the tip.
ParseExit usage_error(const std::string& path, const CommandRow& command, std::string_view message,
                      std::string_view tip) {
  std::string err = "error: " + std::string(message) + "\n";
  std::string reason(message);
  if (!tip.empty()) {
    err += "\n  tip: " + std::string(tip) + "\n";
    reason += "\n  tip: " + std::string(tip);
  }
  err += "\nUsage: " + usage_line(path, command) + "\n";
  err += "\nFor more information, try '--help'.\n";
  return ParseExit{kUsageStatus, "", std::move(err), std::move(reason)};
}

ParseExit unrecognized_subcommand(const std::string& path, const CommandRow& command, std::string_view typed) {
  const std::string message = "unrecognized subcommand " + debug_quoted(typed);
  if (const auto suggestion = closest_subcommand(command, typed)) {
    return usage_error(path, command, message, "a similar subcommand exists: '" + std::string(*suggestion) + "'");
  }
  return usage_error(path, command, message);
}

std::string version_line() { return std::string(grammar_root().name) + " " + version_stamp() + "\n"; }

}  // namespace mirel::cli
