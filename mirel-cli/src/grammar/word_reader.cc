#include "grammar/word_reader.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace mirel::cli {
namespace {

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

class WordReader {
 public:
  explicit WordReader(std::span<const char* const> args) : args_(args) {
    reading_.levels.push_back(Level{&grammar_root(), 0, {}, {}, 0});
  }

  Reading read() && {
    for (i_ = 1; i_ < args_.size() && !stopped(); ++i_) {
      const std::string_view word = word_at(i_);
      const bool options_open = !reading_.options_end.has_value();
      if (options_open && word == "--") {
        reading_.options_end = i_;
      } else if (options_open && word.size() > 2 && word.starts_with("--") && starts_name(word[2])) {
        read_long(word);
      } else if (options_open && is_short_options(word)) {
        read_short(word);
      } else {
        read_plain(word, options_open);
      }
    }
    return std::move(reading_);
  }

 private:
  std::string_view word_at(std::size_t i) const { return args_[i] != nullptr ? args_[i] : ""; }
  Level& level() { return reading_.levels.back(); }
  bool stopped() const { return !std::holds_alternative<ReadToTheEnd>(reading_.stop); }

  static bool is_short_options(std::string_view word) {
    // A word like "-5" reads as a negative number, a value rather than an option.
    const bool negative_number = word.size() > 1 && word[1] >= '0' && word[1] <= '9';
    return word.size() > 1 && word[0] == '-' && starts_name(word[1]) && !negative_number;
  }

  void leave(std::string word) {
    if (!reading_.leftover) {
      reading_.leftover = Leftover{std::move(word), reading_.levels.size() - 1, reading_.options_end.has_value()};
    }
  }

  // Takes a flag, or stops the reading for help and version.
  void flag(const OptionRow& option) {
    if (option.action == OptionAction::Help) reading_.stop = HelpAsked{};
    if (option.action == OptionAction::Version) reading_.stop = VersionAsked{};
    level().options.emplace_back(&option, std::string_view{});
  }

  // Gives `option` the next word as its value, or stops the reading when
  // there is none.
  void value_from_next_word(const OptionRow& option) {
    if (i_ + 1 >= args_.size()) {
      reading_.stop = ValueMissing{&option};
      return;
    }
    ++i_;
    level().options.emplace_back(&option, word_at(i_));
  }

  // "--name", "--name=value", "--name value".
  void read_long(std::string_view word) {
    const std::size_t equals = word.find('=');
    const std::string_view name = word.substr(2, equals == std::string_view::npos ? equals : equals - 2);
    const OptionRow* option = find_long(*level().command, name);
    if (option == nullptr) {
      leave(std::string(word));
    } else if (!option->may_take_value()) {
      if (equals != std::string_view::npos) {
        reading_.stop = FlagGivenValue{"--" + std::string(name), word.substr(equals + 1)};
      } else {
        flag(*option);
      }
    } else if (equals != std::string_view::npos) {
      level().options.emplace_back(option, word.substr(equals + 1));
    } else if (option->value_presence == Presence::Optional) {
      optional_value_from_next_word(*option);
    } else {
      value_from_next_word(*option);
    }
  }

  // Gives `option` the next word as its value when that word is a plain one
  // (not an option, nor `--`, nor the name of a subcommand due here), and
  // none otherwise.
  void optional_value_from_next_word(const OptionRow& option) {
    const bool next_is_value = i_ + 1 < args_.size() && !reading_.options_end.has_value() &&
                               !word_at(i_ + 1).starts_with('-') &&
                               find_subcommand(*level().command, word_at(i_ + 1)) == nullptr;
    if (next_is_value) ++i_;
    level().options.emplace_back(&option, next_is_value ? word_at(i_) : std::string_view{});
  }

  // Short options, several in one word: flags, then at most one option that
  // takes the rest of the word (after an "=", if one follows the letter) or
  // else the next word as its value.
  void read_short(std::string_view word) {
    for (std::size_t k = 1; k < word.size() && !stopped(); ++k) {
      const OptionRow* option = find_short(*level().command, word[k]);
      if (option == nullptr) {
        leave("-" + std::string(word.substr(k)));
        return;
      }
      if (!option->may_take_value()) {
        if (k + 1 < word.size() && word[k + 1] == '=') {
          reading_.stop = FlagGivenValue{std::string{'-', word[k]}, word.substr(k + 2)};
        } else {
          flag(*option);
        }
        continue;
      }
      if (k + 1 < word.size()) {
        const std::string_view rest = word.substr(k + 1);
        level().options.emplace_back(option, rest.starts_with('=') ? rest.substr(1) : rest);
      } else if (option->value_presence == Presence::Optional) {
        optional_value_from_next_word(*option);
      } else {
        value_from_next_word(*option);
      }
      return;
    }
  }

  // A subcommand where one is due, else the next position.
  void read_plain(std::string_view word, bool options_open) {
    const CommandRow& command = *level().command;
    if (options_open && !command.subcommands.empty()) {
      if (const CommandRow* sub = find_subcommand(command, word)) {
        reading_.levels.push_back(Level{sub, i_, {}, {}, 0});
      } else {
        leave(std::string(word));
      }
      return;
    }
    if (level().filled < command.positionals.size()) {
      const PositionalRow& positional = command.positionals[level().filled];
      level().positionals.emplace_back(&positional, word);
      if (positional.presence != Presence::OneOrMore) ++level().filled;
    } else {
      leave(std::string(word));
    }
  }

  std::span<const char* const> args_;
  std::size_t i_ = 0;
  Reading reading_;
};

}  // namespace

Reading read_words(std::span<const char* const> args) { return WordReader(args).read(); }

}  // namespace mirel::cli
