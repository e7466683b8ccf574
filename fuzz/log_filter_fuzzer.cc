// The filter of MIREL_LOG on arbitrary text: the directives it keeps, written
// back as a filter, read the same and give every target the same level.

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "output/logging.h"

namespace {

using mirel::cli::LogFilter;
using spdlog::level::level_enum;

// WARN and Error are spelled in a different case from the other words, so the round trip holds
// only if LogFilter::parse takes these spellings too.
std::string_view level_word(level_enum level) {
  switch (level) {
    case level_enum::trace: return "trace";
    case level_enum::debug: return "debug";
    case level_enum::info: return "info";
    case level_enum::warn: return "WARN";
    case level_enum::err: return "Error";
    case level_enum::off: return "off";
    // A string literal is never null, so its negation is false and this check fails for a level
    // without a word, such as critical.
    default: FUZZ_CHECK(!"a directive holds a level that no word names"); return "";
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const LogFilter filter = LogFilter::parse(text);

  std::string written;
  for (const auto& directive : filter.directives) {
    // The comma separates directives in the text written below, so a target that held one would
    // split in two on the second parse.
    FUZZ_CHECK(directive.target.find(',') == std::string::npos);
    if (!written.empty()) written += " , ";
    // A directive with an empty target is a bare level: it is written as info, where one for mirel
    // is written as mirel=info.
    if (directive.target.empty()) {
      written += level_word(directive.level);
    } else {
      written += fmt::format("{}={}", directive.target, level_word(directive.level));
    }
  }
  const LogFilter again = LogFilter::parse(written);
  FUZZ_CHECK(again.rejected.empty());
  FUZZ_CHECK(again.directives.size() == filter.directives.size());
  for (std::size_t i = 0; i < filter.directives.size(); ++i) {
    FUZZ_CHECK(again.directives[i].target == filter.directives[i].target);
    FUZZ_CHECK(again.directives[i].level == filter.directives[i].level);
  }

  // The empty target and mirel, a prefix of the two names before it, try the edges of matching.
  for (std::string_view target : {"mirel_cli", "mirel_hid::transport", "", "mirel"}) {
    FUZZ_CHECK(again.level_for(target) == filter.level_for(target));
  }
  for (const auto& directive : filter.directives) {
    FUZZ_CHECK(again.level_for(directive.target) == filter.level_for(directive.target));
  }
  return 0;
}
