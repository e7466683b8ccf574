// parse_color on arbitrary text: it refuses only with its own messages, and
// a colour it reads reads the same again in every form it accepts.

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "grammar/color.h"

using mirel::cli::parse_color;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = parse_color(text);
  if (!parsed) {
    const std::string& message = parsed.error().message;
    FUZZ_CHECK(parsed.error().causes.empty());
    FUZZ_CHECK(message == "expected r,g,b" ||
               message == "cannot parse integer from empty string" ||
               message == "invalid digit found in string" ||
               message == "number too large to fit in target type" ||
               message.starts_with("expected 6 hex digits or r,g,b; got \""));
    return 0;
  }
  const auto [r, g, b] = *parsed;
  for (const std::string& written :
       {fmt::format("{:02x}{:02x}{:02x}", r, g, b), fmt::format(" ##{:02X}{:02X}{:02X}\n", r, g, b),
        fmt::format("{},{},{}", r, g, b), fmt::format("\u3000+{},+{},+{}", r, g, b)}) {
    const auto again = parse_color(written);
    FUZZ_CHECK(again.has_value() && *again == *parsed);
  }
  return 0;
}
