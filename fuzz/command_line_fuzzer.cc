// The whole command line: arbitrary words (the input split at NUL bytes)
// either give a Cli or end with help, version or a usage error, never a
// crash. An outcome uses the streams and statuses it must, a Cli holds only
// valid text, and a Cli written back as words parses to itself.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "check.h"
#include "grammar/command_line.h"
#include "utf8.h"

namespace {

using namespace mirel::cli;

// `cli` as words: the global options, each with its value in the same word,
// then the command's own words.
std::vector<std::string> words_of(const Cli& cli) {
  std::vector<std::string> words = {"mirel"};
  for (unsigned i = 0; i < cli.verbose; ++i) words.push_back("-v");
  if (cli.device) words.push_back("--device=" + *cli.device);
  std::vector<std::string> command = std::visit([](const auto& args) { return args.words(); }, cli.command);
  words.insert(words.end(), command.begin(), command.end());
  return words;
}

std::variant<Cli, ParseExit> parse(const std::vector<std::string>& words) {
  std::vector<const char*> args;
  for (const std::string& word : words) args.push_back(word.c_str());
  return parse_command_line(args);
}

void check_texts(const Cli& cli) {
  auto valid = [](const std::string& text) { FUZZ_CHECK(mirel::is_valid_utf8(text)); };
  if (cli.device) valid(*cli.device);
  if (const auto* brightness = std::get_if<BrightnessArgs>(&cli.command)) valid(brightness->zone);
  if (const auto* effect = std::get_if<EffectArgs>(&cli.command)) {
    for (const std::string* text : {&effect->zone, &effect->color, &effect->color1, &effect->color2}) {
      valid(*text);
    }
  }
  if (const auto* stages = std::get_if<StagesArgs>(&cli.command)) {
    for (const std::string& text : stages->stages) valid(text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Words are the input's pieces between NUL bytes, as the kernel hands
  // arguments over; a trailing piece counts even when empty.
  std::vector<std::string> words = {"mirel"};
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  if (size > 0) {
    while (true) {
      const std::size_t end = rest.find('\0');
      words.emplace_back(rest.substr(0, end));
      if (end == std::string_view::npos || words.size() > 64) break;
      rest.remove_prefix(end + 1);
    }
  }

  const auto parsed = parse(words);
  if (const auto* exit = std::get_if<ParseExit>(&parsed)) {
    FUZZ_CHECK(exit->status == 0 || exit->status == 2);
    if (exit->status == 0) {
      FUZZ_CHECK(!exit->out.empty() && exit->err.empty());
    } else {
      FUZZ_CHECK(exit->out.empty() && !exit->err.empty());
    }
    return 0;
  }
  const Cli& cli = std::get<Cli>(parsed);
  check_texts(cli);
  const auto again = parse(words_of(cli));
  FUZZ_CHECK(std::holds_alternative<Cli>(again));
  FUZZ_CHECK(std::get<Cli>(again) == cli);
  return 0;
}
