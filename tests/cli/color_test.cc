/*
 * Runs parse_color over a table of accepted and refused spellings, then over six-byte texts
 * holding one non-ASCII character. Each table row expects either a colour or an exact error
 * message, so the wording and the order in which problems are noticed are pinned along with the
 * values. Both tests share the message constants and length_error.
 */
#include "grammar/color.h"

#include <gtest/gtest.h>

#include <optional>

namespace mirel::cli {
namespace {

constexpr const char* kBadDigit = "invalid digit found in string";
constexpr const char* kEmpty = "cannot parse integer from empty string";
constexpr const char* kTooLarge = "number too large to fit in target type";

struct ColorCase {
  std::string text;
  std::optional<hid::Rgb> rgb;  // absent: refused with `error`
  std::string error;
};

// Takes the text already quoted and escaped, as it stands after outer blanks and leading #s are
// gone: "#fff" is reported as "fff" in quotes.
std::string length_error(const std::string& quoted) {
  return "expected 6 hex digits or r,g,b; got " + quoted;
}

TEST(ParseColor, HexadecimalAndDecimalForms) {
  const hid::Rgb orange{255, 128, 0};
  const hid::Rgb green{0, 255, 0};
  // A sign counts as part of a number, so "+f+f+f" is three pairs of +f, each 15. A fourth decimal
  // number gives a bad digit, not a wrong count. "256x" overflows before the x is reached, while
  // "25x6" meets the x first.
  const ColorCase cases[] = {
      {"#FF8000", orange, ""},
      {"ff8000", orange, ""},
      {"255,128,0", orange, ""},
      {"  #ff8000 ", orange, ""},
      {"\t\xc2\xa0#ff8000\xe3\x80\x80\n", orange, ""},  // NBSP, ideographic space
      {"#00FF00", green, ""},
      {"##00ff00", green, ""},
      {"0,255,0", green, ""},
      {"+0,+255,+0", green, ""},
      {"000,0255,00", green, ""},
      {"+f+f+f", hid::Rgb{15, 15, 15}, ""},
      {"fff", std::nullopt, length_error("\"fff\"")},
      {"#fff", std::nullopt, length_error("\"fff\"")},
      {"", std::nullopt, length_error("\"\"")},
      {"###", std::nullopt, length_error("\"\"")},
      {"0x00ff00", std::nullopt, length_error("\"0x00ff00\"")},
      {"# ff8000", std::nullopt, length_error("\" ff8000\"")},  // blanks go before the #s do
      {"ff\"8\\00", std::nullopt, length_error("\"ff\\\"8\\\\00\"")},
      {"ff\t8000", std::nullopt, length_error("\"ff\\t8000\"")},
      {"gg0000", std::nullopt, kBadDigit},
      {"ff80-0", std::nullopt, kBadDigit},
      {"++0000", std::nullopt, kBadDigit},
      {"255,0", std::nullopt, "expected r,g,b"},
      {",", std::nullopt, "expected r,g,b"},
      {"255,,0", std::nullopt, kEmpty},
      {",0,0", std::nullopt, kEmpty},
      {"0,0,", std::nullopt, kEmpty},
      {"1,2,3,4", std::nullopt, kBadDigit},
      {"1, 2, 3, 4", std::nullopt, kBadDigit},
      {"1 ,2,3", std::nullopt, kBadDigit},
      {"256,0,0", std::nullopt, kTooLarge},
      {"0,0,1000", std::nullopt, kTooLarge},
      {"256x,0,0", std::nullopt, kTooLarge},  // the first problem read decides
      {"25x6,0,0", std::nullopt, kBadDigit},
      {"-1,0,0", std::nullopt, kBadDigit},
      {"+,0,0", std::nullopt, kBadDigit},
  };
  for (const ColorCase& c : cases) {
    auto color = parse_color(c.text);
    if (c.rgb) {
      // An ASSERT ends the whole test, so later rows do not run; it keeps the next line from
      // dereferencing an absent colour.
      ASSERT_TRUE(color.has_value()) << c.text << ": " << color.error().message;
      EXPECT_EQ(*color, *c.rgb) << c.text;
    } else {
      ASSERT_FALSE(color.has_value()) << c.text;
      EXPECT_EQ(color.error().message, c.error) << c.text;
      EXPECT_TRUE(color.error().causes.empty());
    }
  }
}

TEST(ParseColor, NonAsciiIsAnInvalidDigitAtEveryPosition) {
  // Six bytes in all, the character starting at each possible position.
  for (const std::string character : {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x90\xad"}) {
    // A two-byte character starts at 0 to 4, a four-byte one at 0 to 2; odd starts split it across
    // two digit pairs.
    for (std::size_t at = 0; at + character.size() <= 6; ++at) {
      // The filler is valid digits, so only the inserted character can cause the error.
      std::string text(6 - character.size(), '0');
      text.insert(at, character);
      auto color = parse_color(text);
      ASSERT_FALSE(color.has_value()) << at;
      EXPECT_EQ(color.error().message, kBadDigit) << at;
    }
  }
  // Not six bytes: the length message, which shows the text unchanged.
  EXPECT_EQ(parse_color("\xc3\xa9").error().message, length_error("\"\xc3\xa9\""));
}

}  // namespace
}  // namespace mirel::cli
