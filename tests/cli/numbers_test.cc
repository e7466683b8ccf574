// Numbers typed inside argument values, at the limits of every width.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>

#include "grammar/numbers.h"

namespace mirel::cli {
namespace {

// The three refusals a number can get. The command tests expect the same texts, so a change in
// wording shows up there too.
constexpr std::string_view kEmpty = "cannot parse integer from empty string";
constexpr std::string_view kDigit = "invalid digit found in string";
constexpr std::string_view kLarge = "number too large to fit in target type";

// A value, or the message of the refusal.
using Outcome = std::variant<std::uint64_t, std::string_view>;

// Widens every result to 64 bits so that one table row can hold the outcomes of all four types.
// Comparing two variants also compares which alternative they hold, so a value never equals a
// refusal.
template <typename T>
Outcome read_as(std::string_view text) {
  auto parsed = parse_unsigned<T>(text);
  if (!parsed) return parsed.error().message;
  return static_cast<std::uint64_t>(*parsed);
}

struct Case {
  std::string_view text;
  Outcome u8, u16, u32, u64;
};

TEST(ParseUnsigned, EveryWidthAtItsLimits) {
  // Each limit is tried with its neighbour above. For 64 bits, ...616 overflows when the last
  // digit is added, while ...620 already overflows in the multiplication by ten. Digits are read
  // from the left: for 8 bits "256x" is too large at the 6, before the x is seen, but wider types
  // reach the x and report a bad digit. Leading zeros do not count towards the size, one plus sign
  // is accepted, and a minus sign is simply an invalid digit.
  const Case cases[] = {
      {"", kEmpty, kEmpty, kEmpty, kEmpty},
      {"+", kDigit, kDigit, kDigit, kDigit},
      {"0", 0u, 0u, 0u, 0u},
      {"+000255", 255u, 255u, 255u, 255u},
      {"256", kLarge, 256u, 256u, 256u},
      {"65535", kLarge, 65535u, 65535u, 65535u},
      {"65536", kLarge, kLarge, 65536u, 65536u},
      {"4294967295", kLarge, kLarge, 4294967295u, 4294967295u},
      {"4294967296", kLarge, kLarge, kLarge, 4294967296u},
      {"18446744073709551615", kLarge, kLarge, kLarge, 18446744073709551615u},
      {"18446744073709551616", kLarge, kLarge, kLarge, kLarge},
      {"18446744073709551620", kLarge, kLarge, kLarge, kLarge},
      // Wraps to 10556... when the multiplication is not checked first.
      {"8105500090010556845616", kLarge, kLarge, kLarge, kLarge},
      {"0000000000000000000000000000042", 42u, 42u, 42u, 42u},
      // The first problem from the left decides.
      {"99999999999999999999x", kLarge, kLarge, kLarge, kLarge},
      {"256x", kLarge, kDigit, kDigit, kDigit},
      {"25x6", kDigit, kDigit, kDigit, kDigit},
      {"-1", kDigit, kDigit, kDigit, kDigit},
      {"1 ", kDigit, kDigit, kDigit, kDigit},
      {"++1", kDigit, kDigit, kDigit, kDigit},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_as<std::uint8_t>(c.text), c.u8) << c.text;
    EXPECT_EQ(read_as<std::uint16_t>(c.text), c.u16) << c.text;
    EXPECT_EQ(read_as<std::uint32_t>(c.text), c.u32) << c.text;
    EXPECT_EQ(read_as<std::uint64_t>(c.text), c.u64) << c.text;
  }
}

}  // namespace
}  // namespace mirel::cli
