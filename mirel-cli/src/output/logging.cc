#include "output/logging.h"

#include <fmt/format.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/formatter.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <utility>

#include "ascii.h"
#include "log.h"
#include "output/standard_streams.h"
#include "utf8.h"

namespace mirel::cli {
namespace {

using spdlog::level::level_enum;

struct LevelWord {
  std::string_view word;
  level_enum level;
};

constexpr std::array<LevelWord, 6> kLevelWords = {{
    {"off", level_enum::off},
    {"error", level_enum::err},
    {"warn", level_enum::warn},
    {"info", level_enum::info},
    {"debug", level_enum::debug},
    {"trace", level_enum::trace},
}};

std::optional<level_enum> level_from_word(std::string_view word) {
  for (const LevelWord& candidate : kLevelWords) {
    if (ascii_equal_ignoring_case(word, candidate.word)) return candidate.level;
  }
  return std::nullopt;
}

std::string_view trim_blanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

std::string_view level_label(level_enum level) {
  switch (level) {
    case level_enum::trace: return "TRACE";
    case level_enum::debug: return "DEBUG";
    case level_enum::info: return "INFO ";
    case level_enum::warn: return "WARN ";
    default: return "ERROR";
  }
}

std::string_view level_color(level_enum level) {
  switch (level) {
    case level_enum::trace: return "\x1b[36m";
    case level_enum::debug: return "\x1b[34m";
    case level_enum::info: return "\x1b[32m";
    case level_enum::warn: return "\x1b[33m";
    default: return "\x1b[31;1m";
  }
}

// Writes each record to standard error as one line of format_log_line's
// layout. Records have this one layout, so patterns and formatters handed to
// the sink are not used; spdlog's own console sinks would build a pattern
// formatter that no run needs.
class StderrLineSink final : public spdlog::sinks::sink {
 public:
  StderrLineSink(Colored color, Controls controls) : color_(color), controls_(controls) {}

  void log(const spdlog::details::log_msg& msg) override {
    const std::string line =
        format_log_line(msg.level, std::string_view(msg.logger_name.data(), msg.logger_name.size()),
                        std::string_view(msg.payload.data(), msg.payload.size()), color_,
                        controls_);
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  void flush() override { std::fflush(stderr); }
  void set_pattern(const std::string&) override {}
  void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

 private:
  Colored color_;
  Controls controls_;
};

// Whether a terminal on standard error asks for no colour.
bool terminal_refuses_color() {
  const char* no_color = std::getenv("NO_COLOR");
  if (no_color != nullptr && no_color[0] != '\0') return true;
  const char* term = std::getenv("TERM");
  return term != nullptr && std::strcmp(term, "dumb") == 0;
}

// The variable's value when it is set and valid UTF-8.
std::optional<std::string> environment_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace

LogFilter LogFilter::parse(std::string_view text) {
  LogFilter filter;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view directive = trim_blanks(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    if (directive.empty()) continue;

    const std::size_t equals = directive.find('=');
    if (equals == std::string_view::npos) {
      if (auto level = level_from_word(directive)) {
        filter.directives.push_back({"", *level});
      } else {
        filter.directives.push_back({std::string(directive), level_enum::trace});
      }
      continue;
    }
    const std::string_view target = trim_blanks(directive.substr(0, equals));
    const auto level = level_from_word(trim_blanks(directive.substr(equals + 1)));
    if (target.empty() || !level) {
      filter.rejected.emplace_back(directive);
      continue;
    }
    filter.directives.push_back({std::string(target), *level});
  }
  return filter;
}

level_enum LogFilter::level_for(std::string_view target) const {
  if (directives.empty()) return level_enum::err;
  const LogDirective* best = nullptr;
  for (const LogDirective& directive : directives) {
    if (target.substr(0, directive.target.size()) != directive.target) continue;
    // Later directives win ties, so "info,debug" reads as debug.
    if (best == nullptr || directive.target.size() >= best->target.size()) best = &directive;
  }
  return best == nullptr ? level_enum::off : best->level;
}

namespace {

// The level of every target for a -v count, and its word in a filter: warn
// and the levels after it.
constexpr std::span<const LevelWord> kVerboseLevels = std::span(kLevelWords).subspan(2);
static_assert(kVerboseLevels.front().level == level_enum::warn);

const LevelWord& verbose_level(std::uint8_t verbose) {
  return kVerboseLevels[std::min<std::size_t>(verbose, kVerboseLevels.size() - 1)];
}

}  // namespace

std::string default_log_filter(std::uint8_t verbose) {
  const std::string_view word = verbose_level(verbose).word;
  return fmt::format("mirel_cli={},mirel_hid={}", word, word);
}

ColorChoice color_choice(const char* style) {
  if (style == nullptr) return ColorChoice::Auto;
  if (std::strcmp(style, "always") == 0) return ColorChoice::Always;
  if (std::strcmp(style, "never") == 0) return ColorChoice::Never;
  return ColorChoice::Auto;
}

std::string format_log_line(level_enum level, std::string_view target, std::string_view message,
                            Colored color, Controls controls) {
  std::string line;
  line.reserve(target.size() + message.size() + 32);
  if (color == Colored::Yes) {
    line += fmt::format("\x1b[2m[\x1b[0m{}{}\x1b[0m {}\x1b[2m]\x1b[0m ", level_color(level),
                        level_label(level), target);
  } else {
    line += fmt::format("[{} {}] ", level_label(level), target);
  }
  // Escaped line by line, so that the line breaks keep their layout.
  while (true) {
    const std::size_t end = message.find('\n');
    const std::string_view part = message.substr(0, end);
    if (controls == Controls::Escaped) {
      line += escape_control_characters(part);
    } else {
      line += part;
    }
    if (end == std::string_view::npos) break;
    line += "\n    ";
    message.remove_prefix(end + 1);
  }
  line += '\n';
  return line;
}

void install_logging(std::uint8_t verbose) {
  const std::optional<std::string> configured = environment_text("MIREL_LOG");
  // Without MIREL_LOG, most runs let no record pass: no filter to read then.
  if (!configured && verbose_level(verbose).level > hid::kMostSevereRecord) return;
  const LogFilter filter = LogFilter::parse(configured ? *configured : default_log_filter(verbose));

  // A logger costs a run's start-up whether it writes or not, so there is
  // none unless a record can pass: the library writes debug and trace
  // records only, and the tool none of its own.
  const level_enum transport_level = filter.level_for(hid::kTransportTarget);
  const bool records_pass = transport_level <= hid::kMostSevereRecord;
  if (!records_pass && filter.rejected.empty()) return;

  const bool terminal = is_terminal(stderr);
  const ColorChoice choice = color_choice(std::getenv("MIREL_LOG_STYLE"));
  const bool colored = choice == ColorChoice::Always ||
                       (choice == ColorChoice::Auto && terminal && !terminal_refuses_color());

  if (records_pass) {
    // Records that carry text a device chose show it as list and info do.
    const Controls controls = terminal ? Controls::Escaped : Controls::Kept;
    auto sink =
        std::make_shared<StderrLineSink>(colored ? Colored::Yes : Colored::No, controls);
    auto logger = std::make_shared<spdlog::logger>(std::string(hid::kTransportTarget), sink);
    logger->set_level(transport_level);
    hid::set_transport_logger(std::move(logger));
  }

  for (const std::string& directive : filter.rejected) {
    std::fputs(format_log_line(level_enum::warn, kCliTarget,
                               fmt::format("ignoring invalid log directive {}",
                                           debug_quoted(directive)),
                               colored ? Colored::Yes : Colored::No)
                   .c_str(),
               stderr);
  }
}

}  // namespace mirel::cli
