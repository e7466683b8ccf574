#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "output/cli_error.h"
#include "performance.h"
#include "result.h"

namespace mirel::cli {

// Why a number typed inside an argument value was refused; the texts are
// the ones users of such tools know.
struct NumberError {
  std::string_view message;
};

// Reads an unsigned decimal number: an optional "+" and one or more ASCII
// digits, nothing else, no larger than T can hold. The characters are read
// from left to right and the first problem met is the one reported, so
// "256x" is too large for 8 bits while "25x6" has an invalid digit.
template <typename T>
Expected<T, NumberError> parse_unsigned(std::string_view text) {
  static_assert(std::numeric_limits<T>::is_integer && !std::numeric_limits<T>::is_signed);
  if (text.empty()) return NumberError{"cannot parse integer from empty string"};
  if (text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return NumberError{"invalid digit found in string"};
  constexpr T kMax = std::numeric_limits<T>::max();
  T value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return NumberError{"invalid digit found in string"};
    const auto digit = static_cast<T>(c - '0');
    // Checked before the step so that no width can wrap around.
    if (value > (kMax - digit) / 10) return NumberError{"number too large to fit in target type"};
    value = static_cast<T>(value * 10 + digit);
  }
  return value;
}

// One DPI stage as typed: "XxY", "X,Y" or "X" alone for both axes, white
// space around it ignored; each number as parse_unsigned reads it.
CliResult<hid::Dpi> parse_stage(std::string_view text);

}  // namespace mirel::cli
