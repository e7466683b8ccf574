// parse_settings on arbitrary text: it refuses only with usage errors that
// name the file and a line of the text, it keeps the lines it accepts in
// order, and each accepted command, written back as words on a line of its
// own, reads back as itself.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "check.h"
#include "commands/settings_file.h"

namespace {

using namespace mirel::cli;

constexpr std::string_view kName = "settings";

// The lines of `text` as parse_settings counts them: a last line without a
// line break counts, an empty text has none.
std::size_t line_count(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += c == '\n' ? 1 : 0;
  if (!text.empty() && text.back() != '\n') ++count;
  return count;
}

// Whether `message` starts with "NAME:LINE: " for a line of the text.
bool names_a_line(const std::string& message, std::size_t lines) {
  const std::string prefix = std::string(kName) + ":";
  if (!message.starts_with(prefix)) return false;
  std::size_t at = prefix.size();
  std::size_t number = 0;
  const std::size_t digits_start = at;
  while (at < message.size() && message[at] >= '0' && message[at] <= '9' && at - digits_start < 8) {
    number = number * 10 + static_cast<std::size_t>(message[at] - '0');
    ++at;
  }
  if (at == digits_start || message[digits_start] == '0') return false;
  return message.compare(at, 2, ": ") == 0 && number >= 1 && number <= lines;
}

std::string joined(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t lines = line_count(text);
  const auto parsed = parse_settings(kName, text);
  if (!parsed) {
    FUZZ_CHECK(!parsed.error().empty());
    for (const CliError& mistake : parsed.error()) {
      FUZZ_CHECK(mistake.status == kUsageStatus);
      FUZZ_CHECK(mistake.causes.empty());
      FUZZ_CHECK(names_a_line(mistake.message, lines));
    }
    return 0;
  }
  std::size_t previous = 0;
  for (const SettingLine& line : *parsed) {
    FUZZ_CHECK(line.number > previous && line.number <= lines);
    previous = line.number;
    const std::string written = joined(std::visit([](const auto& args) { return args.words(); }, line.command));
    const auto again = parse_settings(kName, written);
    FUZZ_CHECK(again.has_value() && again->size() == 1);
    FUZZ_CHECK(again->front().number == 1 && again->front().command == line.command);
  }
  return 0;
}
