// Fills mirel's shell completions with the command-line grammar's own tables,
// so that a new subcommand or option reaches bash, zsh and fish without anyone
// editing three scripts. The scripts' fixed parts are the templates in
// dist/completions/; this program only writes what the grammar says, as each
// shell reads data. Run by the build:
//
//   mirel-completions bash|zsh|fish DIR [FILE]
//       the completion script for that shell: its template in DIR with the
//       line "# @grammar@" replaced by the tables and "# @walker@" by DIR's
//       walker.sh (on standard output, or into FILE)
//   mirel-completions commands   every command path, one a line ("list", "effect static", ...)
//   mirel-completions options    every option, one a line ("-d", "--device")

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ascii.h"
#include "catalogue.h"
#include "grammar/command_table.h"

namespace {

using mirel::cli::CommandRow;
using mirel::cli::OptionRow;
using mirel::cli::PositionalRow;
using mirel::cli::Presence;
using mirel::cli::ValueKind;

// One command of the grammar with the words that lead to it ("mirel effect
// static").
struct Node {
  std::string path;
  const CommandRow* row;
};

void collect(const CommandRow& row, const std::string& path, std::vector<Node>& nodes) {
  nodes.push_back({path, &row});
  for (const CommandRow& sub : row.subcommands) collect(sub, path + " " + std::string(sub.name), nodes);
}

std::vector<Node> all_commands() {
  std::vector<Node> nodes;
  const CommandRow& root = mirel::cli::grammar_root();
  collect(root, std::string(root.name), nodes);
  return nodes;
}

// Every option of the grammar, each once.
std::vector<const OptionRow*> all_options() {
  std::vector<const OptionRow*> options;
  for (const Node& node : all_commands()) {
    for (const OptionRow* option : mirel::cli::options_of(*node.row)) {
      if (std::find(options.begin(), options.end(), option) == options.end()) options.push_back(option);
    }
  }
  return options;
}

// The zone names that a zone argument takes, as users type them: the
// catalogue's names in lower case, each once, in catalogue order.
std::vector<std::string> zone_names() {
  std::vector<std::string> names;
  for (const auto& model : mirel::hid::catalogue) {
    if (!model.lighting) continue;
    for (const auto& zone : model.lighting->zones) {
      const std::string name = mirel::ascii_lowered(zone.name);
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
  }
  return names;
}

// How each positional is completed: zones by name, everything else not at
// all. A trailing "+" marks a position that takes every remaining word.
std::vector<std::string> positional_kinds(const CommandRow& row) {
  std::vector<std::string> kinds;
  for (const PositionalRow& positional : row.positionals) {
    std::string kind = positional.kind == ValueKind::Zone ? "zone" : "value";
    if (positional.presence == Presence::OneOrMore) kind += '+';
    kinds.push_back(kind);
  }
  return kinds;
}

std::string join(const std::vector<std::string>& words, std::string_view separator = " ") {
  std::string joined;
  for (const std::string& word : words) {
    if (!joined.empty()) joined += separator;
    joined += word;
  }
  return joined;
}

std::vector<std::string> subcommand_names(const CommandRow& row) {
  std::vector<std::string> names;
  for (const CommandRow* sub : mirel::cli::subcommands_of(row)) names.emplace_back(sub->name);
  return names;
}

std::vector<std::string> option_words(const CommandRow& row) {
  std::vector<std::string> words;
  for (const OptionRow* option : mirel::cli::options_of(row)) {
    if (option->letter != '\0') words.push_back(std::string("-") + option->letter);
    words.push_back("--" + std::string(option->name));
  }
  return words;
}

// The letters of the short flags without value, and of the short options
// with one: "-vd" is followed by the device, "-dv" holds it.
std::string short_letters(bool with_value) {
  std::string letters;
  for (const OptionRow* option : all_options()) {
    if (option->letter != '\0' && option->takes_value() == with_value) letters += option->letter;
  }
  return letters;
}

std::vector<std::string> long_options_with_value() {
  std::vector<std::string> words;
  for (const OptionRow* option : all_options()) {
    if (option->takes_value()) words.push_back("--" + std::string(option->name));
  }
  return words;
}

// The option whose values are the connected mice.
const OptionRow* device_option() {
  for (const OptionRow* option : all_options()) {
    if (option->kind == ValueKind::Device) return option;
  }
  return nullptr;
}

// Text in single quotes for sh, bash, zsh and fish alike ('\'' closes,
// escapes and reopens; fish reads \' inside single quotes instead).
enum class Shell { Posix, Fish };
std::string shell_quoted(std::string_view text, Shell shell = Shell::Posix) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      out += shell == Shell::Fish ? "\\'" : "'\\''";
    } else if (c == '\\' && shell == Shell::Fish) {
      out += "\\\\";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::vector<std::string> all_quoted(const std::vector<std::string>& words, Shell shell = Shell::Posix) {
  std::vector<std::string> out;
  for (const std::string& word : words) out.push_back(shell_quoted(word, shell));
  return out;
}

// zsh's _describe splits "word:description" at the first unescaped colon.
std::string described(std::string_view word, std::string_view about) {
  std::string entry;
  for (const char c : word) {
    if (c == ':') entry += '\\';
    entry += c;
  }
  if (!about.empty()) entry += ":" + std::string(about);
  return shell_quoted(entry);
}

enum class Descriptions { Without, With };

// The tables that bash and zsh share: `case` tables that set REPLY or an
// array, and for zsh, which shows help texts beside what it offers, one that
// sets the arrays `subs` and `opts` to word:text entries.
std::string posix_tables(Descriptions descriptions, const std::string& devices_awk) {
  const std::vector<Node> nodes = all_commands();
  std::string out;

  out += "# The words that may follow each command: its subcommands.\n";
  out += "_mirel_subcommands() {\n  case $1 in\n";
  for (const Node& node : nodes) {
    if (node.row->subcommands.empty()) continue;
    out += "    " + shell_quoted(node.path) + ") REPLY=" + shell_quoted(join(subcommand_names(*node.row))) + " ;;\n";
  }
  out += "    *) REPLY= ;;\n  esac\n}\n\n";

  out += "# The options of each command, the global ones included.\n";
  out += "_mirel_options() {\n  case $1 in\n";
  for (const Node& node : nodes) {
    out += "    " + shell_quoted(node.path) + ") REPLY=" + shell_quoted(join(option_words(*node.row))) + " ;;\n";
  }
  out += "    *) REPLY= ;;\n  esac\n}\n\n";

  out += "# How each command's positional arguments are completed, in order\n"
         "# (\"zone\": a zone name; \"value\": nothing offered; \"+\": takes the rest).\n";
  out += "_mirel_positionals() {\n  case $1 in\n";
  for (const Node& node : nodes) {
    const std::vector<std::string> kinds = positional_kinds(*node.row);
    if (!kinds.empty()) out += "    " + shell_quoted(node.path) + ") _mirel_kinds=(" + join(all_quoted(kinds)) + ") ;;\n";
  }
  out += "    *' " + std::string(mirel::cli::help_command().name) + "') _mirel_kinds=('command+') ;;\n";
  out += "    *) _mirel_kinds=() ;;\n  esac\n}\n\n";

  if (descriptions == Descriptions::With) {
    out += "# Subcommands and options with their help texts, as word:text.\n";
    out += "_mirel_described() {\n  case $1 in\n";
    for (const Node& node : nodes) {
      std::vector<std::string> entries;
      for (const CommandRow* sub : mirel::cli::subcommands_of(*node.row)) {
        entries.push_back(described(sub->name, sub->about));
      }
      out += "    " + shell_quoted(node.path) + ") subs=(" + join(entries) + ")\n";
      std::vector<std::string> options;
      for (const OptionRow* option : mirel::cli::options_of(*node.row)) {
        if (option->letter != '\0') options.push_back(described(std::string("-") + option->letter, option->help));
        options.push_back(described("--" + std::string(option->name), option->help));
      }
      out += "      opts=(" + join(options) + ") ;;\n";
    }
    out += "  esac\n}\n\n";
  }

  out += "_mirel_root=" + shell_quoted(mirel::cli::grammar_root().name) + "\n";
  out += "_mirel_zones=" + shell_quoted(join(zone_names())) + "\n";
  out += "_mirel_value_long=" + shell_quoted(" " + join(long_options_with_value()) + " ") + "\n";
  out += "_mirel_flag_letters=" + shell_quoted(short_letters(false)) + "\n";
  out += "_mirel_value_letters=" + shell_quoted(short_letters(true)) + "\n";
  const OptionRow* device = device_option();
  out += "_mirel_device_long=" + shell_quoted(device ? "--" + std::string(device->name) : "") + "\n";
  out += "_mirel_device_letter=" + shell_quoted(device && device->letter ? std::string(1, device->letter) : "") + "\n";
  out += "# shellcheck disable=SC2016 # awk's own $0, not the shell's\n";
  out += "_mirel_devices_awk=" + shell_quoted(devices_awk) + "\n";
  return out;
}

std::string fish_tables(const std::string& devices_awk) {
  const std::vector<Node> nodes = all_commands();
  std::string out;

  out += "function __mirel_subcommands\n    switch $argv[1]\n";
  for (const Node& node : nodes) {
    if (node.row->subcommands.empty()) continue;
    out += "        case " + shell_quoted(node.path, Shell::Fish) + "\n";
    out += "            printf '%s\\n' " + join(all_quoted(subcommand_names(*node.row), Shell::Fish)) + "\n";
  }
  out += "    end\nend\n\n";

  out += "function __mirel_positionals\n    switch $argv[1]\n";
  for (const Node& node : nodes) {
    const std::vector<std::string> kinds = positional_kinds(*node.row);
    if (kinds.empty()) continue;
    out += "        case " + shell_quoted(node.path, Shell::Fish) + "\n            printf '%s\\n' " + join(kinds) + "\n";
  }
  out += "        case '* " + std::string(mirel::cli::help_command().name) + "'\n            echo command+\n";
  out += "    end\nend\n\n";

  out += "set -g __mirel_value_long " + join(all_quoted(long_options_with_value(), Shell::Fish)) + "\n";
  out += "set -g __mirel_flag_letters " + shell_quoted(short_letters(false), Shell::Fish) + "\n";
  out += "set -g __mirel_value_letters " + shell_quoted(short_letters(true), Shell::Fish) + "\n";
  out += "set -g __mirel_zones " + join(all_quoted(zone_names(), Shell::Fish)) + "\n";
  out += "set -g __mirel_devices_awk " + shell_quoted(devices_awk, Shell::Fish) + "\n\n";

  for (const Node& node : nodes) {
    const std::size_t space = node.path.find(' ');
    const std::string words_after = space == std::string::npos ? "" : node.path.substr(space + 1);
    const std::string in = shell_quoted("__mirel_in " + words_after, Shell::Fish);
    for (const CommandRow* sub : mirel::cli::subcommands_of(*node.row)) {
      out += "complete -c mirel -n " + in + " -a " + shell_quoted(sub->name, Shell::Fish);
      if (!sub->about.empty()) out += " -d " + shell_quoted(sub->about, Shell::Fish);
      out += "\n";
    }
    for (const OptionRow* option : mirel::cli::options_of(*node.row)) {
      out += "complete -c mirel -n " + in;
      if (option->letter != '\0') out += " -s " + std::string(1, option->letter);
      out += " -l " + shell_quoted(option->name, Shell::Fish);
      if (option->takes_value()) {
        out += " -x";
        if (option->kind == ValueKind::Device) out += " -a '(__mirel_devices)'";
      }
      if (!option->help.empty()) out += " -d " + shell_quoted(option->help, Shell::Fish);
      out += "\n";
    }
  }
  return out;
}

std::string option_names() {
  std::string out;
  for (const OptionRow* option : all_options()) {
    if (option->letter != '\0') out += std::string("-") + option->letter + "\n";
    out += "--" + std::string(option->name) + "\n";
  }
  return out;
}

std::string command_paths() {
  std::string out;
  for (const Node& node : all_commands()) {
    const std::size_t space = node.path.find(' ');
    if (space != std::string::npos) out += node.path.substr(space + 1) + "\n";
  }
  return out;
}

// The program without its comment lines: the scripts carry it as data.
std::string without_comments(const std::string& program) {
  std::istringstream lines(program);
  std::string out;
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with('#')) out += line + "\n";
  }
  return out;
}

bool read_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  text = content.str();
  return in.good() || in.eof();
}

// The template with each marker line replaced by its text; false when a
// marker is missing, so that a template and this program cannot drift apart
// unnoticed.
bool fill(std::string& script, std::string_view marker, const std::string& text) {
  const std::string line = "# @" + std::string(marker) + "@\n";
  const std::size_t at = script.find(line);
  if (at == std::string::npos) return false;
  std::string body = text;
  if (!body.empty() && body.back() != '\n') body += '\n';
  script.replace(at, line.size(), body);
  return true;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "mirel-completions: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view what = argc >= 2 ? argv[1] : "";
  const bool script = what == "bash" || what == "zsh" || what == "fish";
  const bool listing = what == "commands" || what == "options";
  if (!(script && (argc == 3 || argc == 4)) && !(listing && argc == 2)) {
    std::fputs("usage: mirel-completions bash|zsh|fish DIR [FILE] | commands | options\n", stderr);
    return 2;
  }

  std::string out;
  if (what == "commands") out = command_paths();
  if (what == "options") out = option_names();
  if (script) {
    const std::string dir = std::string(argv[2]) + "/";
    const std::string name = what == "bash" ? "mirel.bash" : what == "zsh" ? "_mirel" : "mirel.fish";
    std::string devices_awk;
    if (!read_file(dir + name, out) || !read_file(dir + "devices.awk", devices_awk)) {
      return fail("cannot read the templates in " + dir);
    }
    devices_awk = without_comments(devices_awk);
    if (what == "fish") {
      if (!fill(out, "grammar", fish_tables(devices_awk))) return fail(name + " has no line \"# @grammar@\"");
    } else {
      std::string walker;
      if (!read_file(dir + "walker.sh", walker)) return fail("cannot read " + dir + "walker.sh");
      const auto descriptions = what == "zsh" ? Descriptions::With : Descriptions::Without;
      if (!fill(out, "grammar", posix_tables(descriptions, devices_awk)) || !fill(out, "walker", walker)) {
        return fail(name + " needs the lines \"# @grammar@\" and \"# @walker@\"");
      }
    }
  }

  std::FILE* file = argc == 4 ? std::fopen(argv[3], "wb") : stdout;
  if (file == nullptr) {
    std::perror(argv[3]);
    return 1;
  }
  const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  const bool closed = file == stdout ? std::fflush(file) == 0 : std::fclose(file) == 0;
  return written && closed ? 0 : 1;
}
