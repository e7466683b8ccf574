/*
 * Turns a colour typed by the user into three 8-bit components, or into a CliError. parse_color
 * trims the text and drops leading "#" signs; a comma anywhere then selects the decimal form, its
 * absence the hexadecimal one. Both forms read red, green and blue in that order and stop at the
 * first component that fails.
 */
#include "grammar/color.h"

#include <fmt/format.h>

#include <cstdint>

#include "ascii.h"
#include "grammar/numbers.h"
#include "utf8.h"

namespace mirel::cli {
namespace {

CliError number_error(const NumberError& error) { return CliError{std::string(error.message), {}}; }

// One component of the decimal form.
CliResult<std::uint8_t> decimal_component(std::string_view text) {
  auto value = parse_unsigned<std::uint8_t>(text);
  if (!value) return number_error(value.error());
  return *value;
}

// One component of the hexadecimal form: two bytes, read as an unsigned
// hexadecimal number ("+f" included, as the usual integer readers allow).
CliResult<std::uint8_t> hex_component(std::string_view pair) {
  // parse_color passes exactly two bytes, so front() is valid and the result is at most 255: "ff"
  // gives 15 * 16 + 15, while "+f" gives 15.
  if (pair.front() == '+') pair.remove_prefix(1);
  unsigned value = 0;
  for (char c : pair) {
    const auto digit = hex_digit_value(c);
    if (!digit) return CliError{"invalid digit found in string", {}};
    value = value * 16 + *digit;
  }
  return static_cast<std::uint8_t>(value);
}

}  // namespace

CliResult<hid::Rgb> parse_color(std::string_view text) {
  text = trim_unicode_whitespace(text);
  // When nothing but "#" is left, find_first_not_of gives npos, and the clamp to size() empties
  // the text instead of cutting past its end.
  text.remove_prefix(std::min(text.find_first_not_of('#'), text.size()));

  if (const std::size_t first = text.find(','); first != std::string_view::npos) {
    const std::string_view rest = text.substr(first + 1);
    const std::size_t second = rest.find(',');
    if (second == std::string_view::npos) return CliError{"expected r,g,b", {}};
    hid::Rgb color{};
    for (auto [part, component] : {std::pair{text.substr(0, first), &color.r},
                                   std::pair{rest.substr(0, second), &color.g},
                                   std::pair{rest.substr(second + 1), &color.b}}) {
      auto value = decimal_component(part);
      if (!value) return std::move(value).error();
      *component = *value;
    }
    return color;
  }

  // The size is in bytes, and the pairs taken at 0, 2 and 4 below rely on it.
  if (text.size() != 6) {
    return CliError{fmt::format("expected 6 hex digits or r,g,b; got {}", debug_quoted(text)), {}};
  }
  hid::Rgb color{};
  for (auto [at, component] : {std::pair{0, &color.r}, std::pair{2, &color.g}, std::pair{4, &color.b}}) {
    auto value = hex_component(text.substr(static_cast<std::size_t>(at), 2));
    if (!value) return std::move(value).error();
    *component = *value;
  }
  return color;
}

}  // namespace mirel::cli
