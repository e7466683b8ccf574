#pragma once

// The words of the virtual mouse's text files (scenarios and their state
// files): a line read word by word, the numbers and byte lists in it, and the
// stop for a line that cannot be read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "simulated_mouse.h"

namespace virtual_mouse {

// A scenario the virtual mouse cannot follow is a mistake in the test, so
// the run stops at once; line 0 stands for the file as a whole.
[[noreturn]] void fail_scenario(const std::string& file, int line, const std::string& why);

// Reads one scenario line word by word; a word may hold a double-quoted
// part (serial="two words"), taken with its quotes.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : rest_(text) {}

  std::string word();

  // The value of an optional "NAME=VALUE" word, when the next word is one.
  std::optional<std::string> option(std::string_view name);

  // The optional "path=P" word that may follow a directive's first word.
  std::string path_option() { return option("path").value_or(""); }

  // Everything left, without the blanks around it.
  std::string rest();

  bool at_end();

 private:
  void skip_blanks();

  std::string_view rest_;
};

std::optional<long> parse_number(const std::string& text, int base);

// A byte in hexadecimal, with or without 0x: "3", "0x03", "ff".
std::optional<std::uint8_t> parse_byte(const std::string& text);

// A 16-bit USB id in hexadecimal, up to four digits.
std::optional<std::uint16_t> parse_id(const std::string& text);

// The text between a word's double quotes, when it is quoted.
std::optional<std::string> unquote(const std::string& text);

// Reads "CC:DD" or "CC:DD:KK" into its bytes.
std::optional<Bytes> parse_colon_bytes(const std::string& text);

// Argument bytes: hexadecimal bytes, or "quoted text" standing for its bytes.
std::optional<Bytes> parse_args(LineReader& reader);

}  // namespace virtual_mouse
