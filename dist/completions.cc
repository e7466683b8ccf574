// Writes mirel's shell completions from the command-line grammar's own
// tables, so that a new subcommand or option reaches bash, zsh and fish
// without anyone editing three scripts. Run by the build:
//
//   mirel-completions bash|zsh|fish   the completion script for that shell
//                                     (on standard output, or into FILE
//                                     given after it)
//   mirel-completions commands        every command path, one a line
//                                     ("list", "effect static", ...)
//   mirel-completions options         every option, one a line ("-d", "--device")
//
// Each script has two halves: functions generated here that answer questions
// about the grammar ("what follows `mirel effect`", "which options take a
// value"), and a fixed walker per shell that finds, from the words before the
// cursor, the command being typed and the position within it.

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue.h"
#include "command_table.h"

namespace {

using mirel::cli::CommandRow;
using mirel::cli::OptionRow;
using mirel::cli::PositionalRow;
using mirel::cli::Presence;
using mirel::cli::ValueKind;
using mirel::cli::options_of;

// The `help` command that the parser adds to every command with subcommands.
const std::string_view kHelpName = mirel::cli::help_command().name;
const std::string_view kHelpAbout = mirel::cli::help_command().about;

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
    for (const OptionRow* option : options_of(*node.row)) {
      const auto same = [option](const OptionRow* known) { return known->name == option->name; };
      if (std::none_of(options.begin(), options.end(), same)) options.push_back(option);
    }
  }
  return options;
}

bool takes_value(const OptionRow& option) { return !option.value_name.empty(); }

// The zone names that a zone argument takes, as users type them: the
// catalogue's names in lower case, each once, in catalogue order.
std::vector<std::string> zone_names() {
  std::vector<std::string> names;
  for (const auto& model : mirel::hid::catalogue) {
    if (!model.lighting) continue;
    for (const auto& zone : model.lighting->zones) {
      std::string name(zone.name);
      std::transform(name.begin(), name.end(), name.begin(),
                     [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
  }
  return names;
}

// How a positional is completed: zones by name, everything else not at all.
// A trailing "+" marks a position that takes every remaining word.
std::string positional_kinds(const CommandRow& row) {
  std::string kinds;
  for (const PositionalRow& positional : row.positionals) {
    if (!kinds.empty()) kinds += ' ';
    kinds += positional.kind == ValueKind::Zone ? "zone" : "value";
    if (positional.presence == Presence::OneOrMore) kinds += '+';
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
  for (const CommandRow& sub : row.subcommands) names.emplace_back(sub.name);
  if (!names.empty()) names.emplace_back(kHelpName);
  return names;
}

std::vector<std::string> option_words(const CommandRow& row) {
  std::vector<std::string> words;
  for (const OptionRow* option : options_of(row)) {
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
    if (option->letter != '\0' && takes_value(*option) == with_value) letters += option->letter;
  }
  return letters;
}

std::vector<std::string> long_options_with_value() {
  std::vector<std::string> words;
  for (const OptionRow* option : all_options()) {
    if (takes_value(*option)) words.push_back("--" + std::string(option->name));
  }
  return words;
}

const OptionRow* device_option() {
  for (const OptionRow* option : all_options()) {
    if (option->kind == ValueKind::Device) return option;
  }
  return nullptr;
}

// Text in single quotes for sh, bash, zsh and fish alike ('\'' closes,
// escapes and reopens; fish reads \' inside single quotes instead).
enum class Shell { Posix, Fish };
std::string quoted(std::string_view text, Shell shell = Shell::Posix) {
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

// zsh's _describe splits "word:description" at the first unescaped colon.
std::string described(std::string_view word, std::string_view about) {
  std::string entry;
  for (const char c : word) {
    if (c == ':') entry += '\\';
    entry += c;
  }
  if (!about.empty()) entry += ":" + std::string(about);
  return quoted(entry);
}

enum class Descriptions { Without, With };

// The functions that bash and zsh share: `case` tables that set REPLY, and
// for zsh, which shows help texts beside what it offers, one that sets the
// arrays `subs` and `opts` to word:text entries.
std::string grammar_functions(Descriptions descriptions) {
  const std::vector<Node> nodes = all_commands();
  std::string out;

  out += "# The words that may follow each command: its subcommands.\n";
  out += "_mirel_subcommands() {\n  case $1 in\n";
  for (const Node& node : nodes) {
    if (node.row->subcommands.empty()) continue;
    out += "    " + quoted(node.path) + ") REPLY=" + quoted(join(subcommand_names(*node.row))) + " ;;\n";
  }
  out += "    *) REPLY= ;;\n  esac\n}\n\n";

  out += "# The options of each command, the global ones included.\n";
  out += "_mirel_options() {\n  case $1 in\n";
  for (const Node& node : nodes) {
    out += "    " + quoted(node.path) + ") REPLY=" + quoted(join(option_words(*node.row))) + " ;;\n";
  }
  out += "    *) REPLY= ;;\n  esac\n}\n\n";

  out += "# How each command's positional arguments are completed, in order\n"
         "# (\"zone\": a zone name; \"value\": nothing offered; \"+\": takes the rest).\n";
  out += "_mirel_positionals() {\n  case $1 in\n";
  for (const Node& node : nodes) {
    const std::string kinds = positional_kinds(*node.row);
    if (!kinds.empty()) out += "    " + quoted(node.path) + ") REPLY=" + quoted(kinds) + " ;;\n";
  }
  out += "    *' " + std::string(kHelpName) + "') REPLY='command+' ;;\n";
  out += "    *) REPLY= ;;\n  esac\n}\n\n";

  if (descriptions == Descriptions::With) {
    out += "# Subcommands and options with their help texts, as word:text.\n";
    out += "_mirel_described() {\n  case $1 in\n";
    for (const Node& node : nodes) {
      std::vector<std::string> entries;
      for (const CommandRow& sub : node.row->subcommands) entries.push_back(described(sub.name, sub.about));
      if (!node.row->subcommands.empty()) entries.push_back(described(kHelpName, kHelpAbout));
      out += "    " + quoted(node.path) + ") subs=(" + join(entries) + ")\n";
      std::vector<std::string> options;
      for (const OptionRow* option : options_of(*node.row)) {
        if (option->letter != '\0') options.push_back(described(std::string("-") + option->letter, option->help));
        options.push_back(described("--" + std::string(option->name), option->help));
      }
      out += "      opts=(" + join(options) + ") ;;\n";
    }
    out += "  esac\n}\n\n";
  }

  out += "_mirel_root=" + quoted(mirel::cli::grammar_root().name) + "\n";
  out += "_mirel_zones=" + quoted(join(zone_names())) + "\n";
  out += "_mirel_value_long=" + quoted(" " + join(long_options_with_value()) + " ") + "\n";
  out += "_mirel_flag_letters=" + quoted(short_letters(false)) + "\n";
  out += "_mirel_value_letters=" + quoted(short_letters(true)) + "\n";
  const OptionRow* device = device_option();
  out += "_mirel_device_long=" + quoted(device ? "--" + std::string(device->name) : "") + "\n";
  out += "_mirel_device_letter=" + quoted(device && device->letter ? std::string(1, device->letter) : "") +
         "\n\n";
  return out;
}

// The walker that bash and zsh share, in the syntax both accept. It reads the
// array `words` (the command name first) up to index `cword` (the word being
// completed, 0-based) and sets `cmd_path` (not `path`: zsh ties that to PATH), `position` (of the positional being
// typed) and `value_of` (the option whose value is being typed, if any).
constexpr std::string_view kWalker = R"(# Whether the word is an option that takes the next word as its value: a
# long one, or a cluster of short flags that ends in a value letter.
_mirel_takes_value() {
  [[ $_mirel_value_long == *" $1 "* ]] && return 0
  [[ -n $_mirel_value_letters && $1 =~ ^-[$_mirel_flag_letters]*[$_mirel_value_letters]$ ]]
}

# Whether the word is the option whose values are the connected mice.
_mirel_is_device_option() {
  [[ -n $_mirel_device_long && $1 == "$_mirel_device_long" ]] && return 0
  [[ -n $_mirel_device_letter && $1 =~ ^-[$_mirel_flag_letters]*$_mirel_device_letter$ ]]
}

_mirel_walk() {
  local i=1 word ended=0
  cmd_path=$_mirel_root position=0 value_of=
  while (( i < cword )); do
    word=${words[_mirel_first + i]}
    i=$(( i + 1 ))
    if [[ -n $value_of ]]; then
      value_of=
      continue
    fi
    if (( ! ended )); then
      if [[ $word == -- ]]; then
        ended=1
        continue
      fi
      if [[ $word == -?* ]]; then
        _mirel_takes_value "$word" && value_of=$word
        continue
      fi
    fi
    _mirel_subcommands "$cmd_path"
    if [[ -n $REPLY && " $REPLY " == *" $word "* ]]; then
      cmd_path+=" $word"
      position=0
    else
      position=$(( position + 1 ))
    fi
  done
}

# What the positional at `position` of `cmd_path` takes: zone, command, value or
# nothing.
_mirel_positional_kind() {
  _mirel_positionals "$cmd_path"
  local -a kinds
  kinds=(${=REPLY})
  local count=${#kinds[@]} kind=
  if (( position < count )); then
    kind=${kinds[_mirel_first + position]}
  elif (( count > 0 )) && [[ ${kinds[_mirel_first + count - 1]} == *+ ]]; then
    kind=${kinds[_mirel_first + count - 1]}
  fi
  REPLY=${kind%+}
}

# The VID:PID of every connected supported mouse, each once, from `mirel list`
# run as typed; nothing when that fails.
_mirel_devices() {
  REPLY=$("${words[_mirel_first]}" list 2>/dev/null </dev/null |
    sed -n 's/.*(\([0-9a-f]\{4\}:[0-9a-f]\{4\}\)) iface=.*/\1/p' | sort -u)
}
)";

constexpr std::string_view kBashMain = R"(
_mirel() {
  local -a words=()
  local cword=0 i piece
  # bash splits a word at the colons of COMP_WORDBREAKS; join the pieces
  # again so that a VID:PID is one word.
  for (( i = 0; i <= COMP_CWORD && i < ${#COMP_WORDS[@]}; i++ )); do
    piece=${COMP_WORDS[i]}
    if (( ${#words[@]} > 1 )) && [[ $piece == : || ${words[${#words[@]} - 1]} == *: ]]; then
      words[${#words[@]} - 1]+=$piece
    else
      words+=("$piece")
    fi
  done
  cword=$(( ${#words[@]} - 1 ))
  (( COMP_CWORD >= ${#COMP_WORDS[@]} )) && { words+=(""); cword=$(( cword + 1 )); }
  local cur=${words[cword]} cmd_path position value_of
  _mirel_walk
  COMPREPLY=()

  if [[ -n $value_of ]]; then
    if _mirel_is_device_option "$value_of"; then
      _mirel_devices
      COMPREPLY=($(compgen -W "$REPLY" -- "$cur"))
      # bash replaces only the text after the word's last colon.
      if [[ $cur == *:* && $COMP_WORDBREAKS == *:* ]]; then
        local prefix=${cur%"${cur##*:}"}
        COMPREPLY=("${COMPREPLY[@]#"$prefix"}")
      fi
    fi
    return 0
  fi
  if [[ $cur == -* ]]; then
    _mirel_options "$cmd_path"
    COMPREPLY=($(compgen -W "$REPLY" -- "$cur"))
    return 0
  fi
  _mirel_subcommands "$cmd_path"
  if [[ -n $REPLY ]]; then
    COMPREPLY=($(compgen -W "$REPLY" -- "$cur"))
    return 0
  fi
  _mirel_positional_kind
  case $REPLY in
    zone) COMPREPLY=($(compgen -W "$_mirel_zones" -- "$cur")) ;;
    command)
      _mirel_subcommands "${cmd_path% *}"
      COMPREPLY=($(compgen -W "$REPLY" -- "$cur"))
      ;;
  esac
  return 0
}
complete -F _mirel mirel
)";

constexpr std::string_view kZshMain = R"(
_mirel() {
  local cword=$(( CURRENT - 1 )) cur=${words[CURRENT]} cmd_path position value_of REPLY
  local -a subs opts
  _mirel_walk

  if [[ -n $value_of ]]; then
    if _mirel_is_device_option "$value_of"; then
      _mirel_devices
      local -a ids
      ids=(${(f)REPLY})
      compadd -- $ids
    else
      _message -e value "${value_of}'s value"
    fi
    return 0
  fi
  _mirel_described "$cmd_path"
  if [[ $cur == -* ]]; then
    _describe -t options option opts
    return 0
  fi
  if (( ${#subs} )); then
    _describe -t commands command subs
    return 0
  fi
  _mirel_positional_kind
  case $REPLY in
    zone) compadd -- ${=_mirel_zones} ;;
    command)
      _mirel_described "${cmd_path% *}"
      _describe -t commands command subs
      ;;
  esac
  return 0
}

if [[ $zsh_eval_context[-1] == loadautofunc ]]; then
  _mirel "$@"
else
  compdef _mirel mirel
fi
)";

std::string header(std::string_view comment) {
  return std::string(comment) + " mirel's completions, generated by its build from the tool's command-line\n" +
         std::string(comment) + " grammar (dist/completions.cc); do not edit.\n";
}

std::string bash_script() {
  std::string out = header("#");
  // Arrays count from 0 in bash and from 1 in zsh; the shared code adds this.
  out += "\n_mirel_first=0\n\n";
  out += grammar_functions(Descriptions::Without);
  std::string walker(kWalker);
  // ${=REPLY} splits in zsh; bash splits an unquoted expansion anyway.
  const std::string split = "${=REPLY}";
  walker.replace(walker.find(split), split.size(), "$REPLY");
  out += walker;
  out += kBashMain;
  return out;
}

std::string zsh_script() {
  std::string out = "#compdef mirel\n" + header("#");
  out += "\n_mirel_first=1\n\n";
  out += grammar_functions(Descriptions::With);
  out += kWalker;
  out += kZshMain;
  return out;
}

constexpr std::string_view kFishWalker = R"(
# The command being typed and the position of the positional at the cursor,
# from the words before it: two lines.
function __mirel_state
    set -l tokens (commandline -opc)
    set -l path mirel
    set -l position 0
    set -l value_next 0
    set -l ended 0
    for word in $tokens[2..-1]
        if test $value_next = 1
            set value_next 0
            continue
        end
        if test $ended = 0
            if test "$word" = --
                set ended 1
                continue
            end
            if string match -qr -- '^-.' $word
                if __mirel_takes_value $word
                    set value_next 1
                end
                continue
            end
        end
        if contains -- $word (__mirel_subcommands $path)
            set path "$path $word"
            set position 0
        else
            set position (math $position + 1)
        end
    end
    echo $path
    echo $position
end

function __mirel_takes_value
    contains -- $argv[1] $__mirel_value_long; and return 0
    test -n "$__mirel_value_letters"; and string match -qr -- "^-[$__mirel_flag_letters]*[$__mirel_value_letters]\$" $argv[1]
end

# Whether the command being typed is the one given (its words after mirel).
function __mirel_in
    set -l state (__mirel_state)
    test "$state[1]" = (string join ' ' -- mirel $argv)
end

# Whether the positional at the cursor takes the given kind (zone, command).
function __mirel_takes
    set -l state (__mirel_state)
    set -l kinds (__mirel_positionals $state[1])
    set -l count (count $kinds)
    set -l index (math $state[2] + 1)
    set -l kind
    if test $index -le $count
        set kind $kinds[$index]
    else if test $count -gt 0; and string match -q -- '*+' $kinds[-1]
        set kind $kinds[-1]
    end
    set kind (string replace -r -- '\+$' '' "$kind")
    test "$kind" = "$argv[1]"
end

# What a help command names: the subcommands of the command it belongs to.
function __mirel_help_targets
    set -l state (__mirel_state)
    __mirel_subcommands (string replace -r -- ' [^ ]+$' '' $state[1])
end

function __mirel_devices
    set -l exe (commandline -opc)[1]
    $exe list 2>/dev/null </dev/null | string replace -rf -- '.*\(([0-9a-f]{4}:[0-9a-f]{4})\) iface=.*' '$1' | sort -u
end
)";

std::string fish_script() {
  const std::vector<Node> nodes = all_commands();
  std::string out = header("#");
  out += "\n";

  out += "function __mirel_subcommands\n    switch $argv[1]\n";
  for (const Node& node : nodes) {
    if (node.row->subcommands.empty()) continue;
    out += "        case " + quoted(node.path, Shell::Fish) + "\n";
    std::vector<std::string> names;
    for (const std::string& name : subcommand_names(*node.row)) names.push_back(quoted(name, Shell::Fish));
    out += "            printf '%s\\n' " + join(names) + "\n";
  }
  out += "    end\nend\n\n";

  out += "function __mirel_positionals\n    switch $argv[1]\n";
  for (const Node& node : nodes) {
    const std::string kinds = positional_kinds(*node.row);
    if (kinds.empty()) continue;
    out += "        case " + quoted(node.path, Shell::Fish) + "\n            printf '%s\\n' " + kinds + "\n";
  }
  out += "        case '* " + std::string(kHelpName) + "'\n            echo command+\n";
  out += "    end\nend\n\n";

  std::vector<std::string> value_long;
  for (const std::string& word : long_options_with_value()) value_long.push_back(quoted(word, Shell::Fish));
  out += "set -g __mirel_value_long " + join(value_long) + "\n";
  out += "set -g __mirel_flag_letters " + quoted(short_letters(false), Shell::Fish) + "\n";
  out += "set -g __mirel_value_letters " + quoted(short_letters(true), Shell::Fish) + "\n";
  out += kFishWalker;
  out += "\ncomplete -c mirel -f\n";

  const std::string zones = quoted(join(zone_names()), Shell::Fish);
  for (const Node& node : nodes) {
    const std::string words_after = node.path.substr(node.path.find(' ') == std::string::npos
                                                         ? node.path.size()
                                                         : node.path.find(' ') + 1);
    const std::string in = quoted("__mirel_in " + words_after, Shell::Fish);
    for (const CommandRow& sub : node.row->subcommands) {
      out += "complete -c mirel -n " + in + " -a " + quoted(sub.name, Shell::Fish);
      if (!sub.about.empty()) out += " -d " + quoted(sub.about, Shell::Fish);
      out += "\n";
    }
    if (!node.row->subcommands.empty()) {
      out += "complete -c mirel -n " + in + " -a " + quoted(kHelpName, Shell::Fish) + " -d " +
             quoted(kHelpAbout, Shell::Fish) + "\n";
    }
    for (const OptionRow* option : options_of(*node.row)) {
      out += "complete -c mirel -n " + in;
      if (option->letter != '\0') out += " -s " + std::string(1, option->letter);
      out += " -l " + quoted(option->name, Shell::Fish);
      if (takes_value(*option)) {
        out += " -x";
        if (option->kind == ValueKind::Device) out += " -a '(__mirel_devices)'";
      }
      if (!option->help.empty()) out += " -d " + quoted(option->help, Shell::Fish);
      out += "\n";
    }
  }
  out += "complete -c mirel -n '__mirel_takes zone' -a " + zones + "\n";
  out += "complete -c mirel -n '__mirel_takes command' -a '(__mirel_help_targets)'\n";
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

}  // namespace

int main(int argc, char** argv) {
  const std::string_view what = argc >= 2 ? argv[1] : "";
  std::string out;
  if (what == "bash") {
    out = bash_script();
  } else if (what == "zsh") {
    out = zsh_script();
  } else if (what == "fish") {
    out = fish_script();
  } else if (what == "commands") {
    out = command_paths();
  } else if (what == "options") {
    out = option_names();
  }
  if (out.empty() || argc > 3) {
    std::fputs("usage: mirel-completions bash|zsh|fish|commands|options [FILE]\n", stderr);
    return 2;
  }
  std::FILE* file = argc == 3 ? std::fopen(argv[2], "wb") : stdout;
  if (file == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  const bool closed = file == stdout ? std::fflush(file) == 0 : std::fclose(file) == 0;
  return written && closed ? 0 : 1;
}
