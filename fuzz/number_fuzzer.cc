// The readers of numbers typed inside argument values: parse_unsigned at
// every width agrees with std::from_chars on what it accepts and on which of
// the three messages a refusal gets, and parse_stage reads back what it read.

#include <fmt/format.h>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.h"
#include "grammar/numbers.h"

namespace {

using mirel::cli::parse_unsigned;

template <typename T>
void check_width(std::string_view text) {
  const auto parsed = parse_unsigned<T>(text);

  // The same reading spelled out with the standard library: the first
  // problem from the left decides, so a run of digits too large for T
  // before a bad character is too large, not a bad digit.
  if (text.empty()) {
    FUZZ_CHECK(!parsed && parsed.error().message == "cannot parse integer from empty string");
    return;
  }
  std::string_view digits = text;
  if (digits.front() == '+') digits.remove_prefix(1);
  const std::size_t bad = digits.find_first_not_of("0123456789");
  const std::string_view leading = digits.substr(0, bad);
  T expected = 0;
  const auto [end, error] =
      std::from_chars(leading.data(), leading.data() + leading.size(), expected);
  if (!leading.empty() && error == std::errc::result_out_of_range) {
    FUZZ_CHECK(!parsed && parsed.error().message == "number too large to fit in target type");
    return;
  }
  if (digits.empty() || bad != std::string_view::npos) {
    FUZZ_CHECK(!parsed && parsed.error().message == "invalid digit found in string");
    return;
  }
  FUZZ_CHECK(error == std::errc() && end == leading.data() + leading.size());
  FUZZ_CHECK(parsed.has_value() && *parsed == expected);

  const auto again = parse_unsigned<T>(fmt::format("{}", *parsed));
  FUZZ_CHECK(again.has_value() && *again == *parsed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_width<std::uint8_t>(text);
  check_width<std::uint16_t>(text);
  check_width<std::uint32_t>(text);
  check_width<std::uint64_t>(text);

  const auto stage = mirel::cli::parse_stage(text);
  if (stage) {
    for (const std::string& written : {fmt::format("{}x{}", stage->x, stage->y),
                                       fmt::format(" {},+{} ", stage->x, stage->y)}) {
      const auto again = mirel::cli::parse_stage(written);
      FUZZ_CHECK(again.has_value() && *again == *stage);
    }
    if (stage->x == stage->y) {
      const auto alone = mirel::cli::parse_stage(fmt::format("{}", stage->x));
      FUZZ_CHECK(alone.has_value() && *alone == *stage);
    }
  } else {
    FUZZ_CHECK(stage.error().causes.empty());
  }
  return 0;
}
