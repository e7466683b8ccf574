#pragma once

#include <spdlog/common.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirel::cli {

// The tool's own log target.
inline constexpr std::string_view kCliTarget = "mirel_cli";

// One directive of a log filter: a level for every target that starts with
// `target` (every target when it is empty).
struct LogDirective {
  std::string target;
  spdlog::level::level_enum level;
};

struct LogFilter {
  std::vector<LogDirective> directives;
  std::vector<std::string> rejected;  // directives that could not be read

  // Reads "target=level,level,target" lists; blanks around directives are
  // ignored and level words may be in any case.
  static LogFilter parse(std::string_view text);

  // The level below which records of `target` are dropped: that of the
  // directive with the longest matching target; off when none matches, and
  // error when the filter has no directive at all.
  spdlog::level::level_enum level_for(std::string_view target) const;
};

// "mirel_cli=<word>,mirel_hid=<word>", the word growing with each -v.
std::string default_log_filter(std::uint8_t verbose);

enum class ColorChoice { Always, Never, Auto };

// MIREL_LOG_STYLE's value: "always", "never", anything else automatic.
ColorChoice color_choice(const char* style);

// One log line: "[LEVEL target] message\n", the level padded to five
// characters and every further line of the message indented by four blanks.
// With `color` the level and the brackets carry terminal colours. With
// Controls::Escaped every control character of the message but the line
// break is shown as \x1b and the like, as text that a device chose is shown
// on a terminal.
enum class Colored { No, Yes };
enum class Controls { Kept, Escaped };
std::string format_log_line(spdlog::level::level_enum level, std::string_view target,
                            std::string_view message, Colored color,
                            Controls controls = Controls::Kept);

// Hands the library a logger that writes to standard error, at the level
// that MIREL_LOG gives its target when it is set and the -v count otherwise,
// and warns about the directives that it could not read. When the level lets
// no record of the library pass, there is no logger. Call once, before
// anything logs.
void install_logging(std::uint8_t verbose);

}  // namespace mirel::cli
