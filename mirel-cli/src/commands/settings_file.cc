#include "commands/settings_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <variant>

#include "catalogue.h"
#include "commands/setting_rows.h"
#include "grammar/command_line.h"
#include "grammar/command_table.h"
#include "utf8.h"

namespace mirel::cli {
namespace {

constexpr std::string_view kStandardInput = "-";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string> split_words(std::string_view line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && is_blank(line[at])) ++at;
    const std::size_t start = at;
    while (at < line.size() && !is_blank(line[at])) ++at;
    if (at > start) words.emplace_back(line.substr(start, at - start));
  }
  return words;
}

CliError mistake(std::string message) { return CliError{std::move(message), {}, kUsageStatus}; }

// Why no catalogued model would take the values of the setting `args`, if
// none would: of the reasons that the models with the setting give, as the
// handler words them, the one most of them give (the first such, in
// catalogue order), since models that take fewer stages, say, would blame
// the count where the others blame the active stage. A value that some model
// takes is left for the mouse at hand to judge, so that one file can serve
// several models.
template <typename Args>
std::optional<std::string> refused_by_every_model(const Args& args) {
  std::vector<std::pair<std::string, std::size_t>> reasons;  // in order of first appearance
  for (const hid::DeviceSpec& model : hid::catalogue) {
    auto checked = check_values(args, model);
    if (checked) return std::nullopt;
    if (!model_has(model, Args::kCapability)) continue;
    std::string reason = std::move(checked).error().message;
    auto known = std::find_if(reasons.begin(), reasons.end(), [&](const auto& seen) { return seen.first == reason; });
    if (known == reasons.end()) {
      reasons.emplace_back(std::move(reason), 1);
    } else {
      ++known->second;
    }
  }
  if (reasons.empty()) return std::nullopt;
  // max_element keeps the first of equal counts.
  return std::max_element(reasons.begin(), reasons.end(),
                          [](const auto& a, const auto& b) { return a.second < b.second; })
      ->first;
}

// Why the command a line holds cannot stand in a settings file, if it cannot.
template <typename Args>
std::optional<std::string> refusal(const Args& args) {
  const std::string name = args.words().front();
  if constexpr (Args::kKind == Kind::Setting) {
    static_assert(Args::kNeeds == Needs::Mouse, "apply hands every setting the one opened mouse");
    if (args.reads()) {
      return fmt::format("'{}' without a value only reads the setting; give the value to set", name);
    }
    return refused_by_every_model(args);
  } else {
    return fmt::format("'{}' is not a setting; a settings file holds commands that set a value, such as "
                       "'dpi 1600'",
                       name);
  }
}

// Why a line is refused.
struct Refusal {
  std::string why;
};

// The command on one line of words, or why the line is refused.
Expected<Command, Refusal> check_words(const std::vector<std::string>& words) {
  std::vector<const char*> args = {grammar_root().name.data()};
  for (const std::string& word : words) args.push_back(word.c_str());
  auto parsed = parse_command_line(args);
  if (const auto* exit = std::get_if<ParseExit>(&parsed)) {
    if (exit->status != kUsageStatus) return Refusal{"help and version are not settings"};
    return Refusal{exit->reason};
  }
  Cli& cli = std::get<Cli>(parsed);
  if (cli.device) return Refusal{"--device belongs on mirel's own command line, not in a settings file"};
  if (cli.verbose > 0) return Refusal{"-v belongs on mirel's own command line, not in a settings file"};
  if (cli.format == Format::Json) {
    return Refusal{"--json belongs on mirel's own command line, not in a settings file"};
  }
  if (auto refused = std::visit([](const auto& command) { return refusal(command); }, cli.command)) {
    return Refusal{*std::move(refused)};
  }
  return std::move(cli.command);
}

}  // namespace

std::string settings_file_name(std::string_view path) {
  return path == kStandardInput ? std::string("<stdin>") : std::string(path);
}

SettingsResult parse_settings(std::string_view name, std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  std::vector<SettingLine> lines;
  std::vector<CliError> mistakes;
  std::size_t number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);

    const auto refuse = [&](std::string_view why) {
      mistakes.push_back(mistake(fmt::format("{}:{}: {}", name, number, why)));
    };
    if (line.size() > kMaxSettingsLineBytes) {
      refuse(fmt::format("line longer than {} bytes", kMaxSettingsLineBytes));
      continue;
    }
    if (line.find('\0') != std::string_view::npos) {
      refuse("holds a NUL byte; a settings file is text");
      continue;
    }
    if (!is_valid_utf8(line)) {
      refuse("not valid UTF-8 text");
      continue;
    }
    const std::vector<std::string> words = split_words(line);
    if (words.empty() || words.front().starts_with('#')) continue;
    auto command = check_words(words);
    if (!command) {
      refuse(command.error().why);
      continue;
    }
    lines.push_back(SettingLine{number, *std::move(command)});
  }
  if (!mistakes.empty()) return mistakes;
  return lines;
}

SettingsResult read_settings_file(const std::string& path) {
  const std::string name = settings_file_name(path);
  const auto failure = [&name](int error_number) {
    return std::vector<CliError>{
        mistake(fmt::format("cannot read {}: {}", name, std::generic_category().message(error_number)))};
  };

  std::FILE* stream = stdin;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> owned(nullptr, std::fclose);
  if (path != kStandardInput) {
    errno = 0;
    owned.reset(std::fopen(path.c_str(), "rb"));
    if (!owned) return failure(errno != 0 ? errno : EIO);
    stream = owned.get();
  }

  // One byte past the bound tells a file that is too large.
  std::string text;
  char buffer[4096];
  while (text.size() <= kMaxSettingsFileBytes) {
    errno = 0;
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, stream);
    text.append(buffer, got);
    if (got < sizeof buffer) {
      if (std::ferror(stream) != 0) return failure(errno != 0 ? errno : EIO);
      break;
    }
  }
  if (text.size() > kMaxSettingsFileBytes) {
    return std::vector<CliError>{mistake(
        fmt::format("{}: larger than {} bytes, too large for a settings file", name, kMaxSettingsFileBytes))};
  }
  return parse_settings(name, text);
}

}  // namespace mirel::cli
