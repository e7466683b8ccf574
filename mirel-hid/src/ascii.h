#pragma once

// Byte-wise text helpers that ignore the locale: ASCII letters and
// hexadecimal digits, every other byte (non-ASCII included) left alone.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mirel {

// A to Z as a to z; every other byte unchanged.
constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// a to z as A to Z; every other byte unchanged.
constexpr char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string ascii_lowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = ascii_lower(c);
  return lowered;
}

// Equal byte for byte, except that ASCII letters match whatever their case.
constexpr bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

static_assert(ascii_equal_ignoring_case("Logo", "lOGO"));
static_assert(!ascii_equal_ignoring_case("Logo", "logo "));
static_assert(!ascii_equal_ignoring_case("Logo", ""));
// Non-letters that differ only in the case bit (0x20) are different bytes.
static_assert(!ascii_equal_ignoring_case("@", "`"));
static_assert(!ascii_equal_ignoring_case("[", "{"));

// The hexadecimal digits in lower case, by value.
inline constexpr std::string_view kHexDigits = "0123456789abcdef";

// The value of a hexadecimal digit of either case.
constexpr std::optional<std::uint8_t> hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

}  // namespace mirel
