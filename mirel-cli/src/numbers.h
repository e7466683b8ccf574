#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "result.h"

namespace mirel::cli {

// Why a number typed inside an argument value was refused; the texts are
// the ones users of such tools know.
struct NumberError {
  std::string_view message;
};

// Reads an unsigned decimal number: an optional "+" and one or more ASCII
// digits, nothing else, no larger than T can hold.
template <typename T>
Expected<T, NumberError> parse_unsigned(std::string_view text) {
  static_assert(std::numeric_limits<T>::is_integer && !std::numeric_limits<T>::is_signed);
  if (text.empty()) return NumberError{"cannot parse integer from empty string"};
  if (text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return NumberError{"invalid digit found in string"};
  std::uint64_t value = 0;
  bool too_large = false;
  for (char c : text) {
    if (c < '0' || c > '9') return NumberError{"invalid digit found in string"};
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Keep scanning once too large: a bad digit later still reads as a bad digit.
    if (value > std::numeric_limits<T>::max()) {
      too_large = true;
      value = std::numeric_limits<T>::max();
    }
  }
  if (too_large) return NumberError{"number too large to fit in target type"};
  return static_cast<T>(value);
}

}  // namespace mirel::cli
