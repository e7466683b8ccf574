/*
 * Splits a typed stage at its first separator and reads each side as a 16-bit number, x before y.
 */
#include "grammar/numbers.h"

#include "utf8.h"

namespace mirel::cli {

CliResult<hid::Dpi> parse_stage(std::string_view text) {
  text = trim_unicode_whitespace(text);
  const std::size_t split = text.find_first_of("xX,");
  const std::string_view x_text = text.substr(0, split);
  // With no separator the same text serves both axes, while "400x" leaves y empty and is refused.
  const std::string_view y_text =
      split == std::string_view::npos ? text : text.substr(split + 1);
  auto x = parse_unsigned<std::uint16_t>(x_text);
  if (!x) return CliError{std::string(x.error().message), {}};
  auto y = parse_unsigned<std::uint16_t>(y_text);
  if (!y) return CliError{std::string(y.error().message), {}};
  return hid::Dpi{*x, *y};
}

}  // namespace mirel::cli
