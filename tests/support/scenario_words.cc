/*
 * Splits a line into words and turns words into numbers, bytes and text. LineReader consumes its
 * view from the front, while the parse functions return nullopt for text they cannot read and
 * leave it to the caller to stop through fail_scenario with the file and line. parse_colon_bytes
 * and parse_args both build on parse_byte, so they accept the same byte spellings.
 */
#include "scenario_words.h"

#include <cstdio>
#include <cstdlib>

namespace virtual_mouse {

[[noreturn]] void fail_scenario(const std::string& file, int line, const std::string& why) {
  if (line > 0) {
    std::fprintf(stderr, "virtual mouse: %s:%d: %s\n", file.c_str(), line, why.c_str());
  } else {
    std::fprintf(stderr, "virtual mouse: %s: %s\n", file.c_str(), why.c_str());
  }
  std::abort();
}

// Blanks inside double quotes do not end a word, and an unclosed quote runs to the end of the
// line. At the end the result is empty.
std::string LineReader::word() {
  skip_blanks();
  std::size_t end = 0;
  bool quoted = false;
  while (end < rest_.size() && (quoted || (rest_[end] != ' ' && rest_[end] != '\t'))) {
    if (rest_[end] == '"') quoted = !quoted;
    ++end;
  }
  std::string out(rest_.substr(0, end));
  rest_.remove_prefix(end);
  return out;
}

std::optional<std::string> LineReader::option(std::string_view name) {
  skip_blanks();
  // The "=" must follow directly, so "path" does not match "pathname=x"; a word that does not
  // match stays unread.
  if (!rest_.starts_with(name) || rest_.substr(name.size()).substr(0, 1) != "=") {
    return std::nullopt;
  }
  return word().substr(name.size() + 1);
}

std::string LineReader::rest() {
  skip_blanks();
  std::string_view text = rest_;
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  rest_ = {};
  return std::string(text);
}

bool LineReader::at_end() {
  skip_blanks();
  return rest_.empty();
}

void LineReader::skip_blanks() {
  while (!rest_.empty() && (rest_.front() == ' ' || rest_.front() == '\t')) rest_.remove_prefix(1);
}

std::optional<long> parse_number(const std::string& text, int base) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, base);
  // The whole text must be used up: "12x" is refused.
  if (*end != '\0') return std::nullopt;
  return value;
}

std::optional<std::uint8_t> parse_byte(const std::string& text) {
  std::string digits = text.starts_with("0x") || text.starts_with("0X") ? text.substr(2) : text;
  // strtol would take a sign, and "-1" would then become 0xff in the cast.
  if (digits.empty() || digits.size() > 2 || digits.front() == '-' || digits.front() == '+') {
    return std::nullopt;
  }
  auto value = parse_number(digits, 16);
  if (!value) return std::nullopt;
  return static_cast<std::uint8_t>(*value);
}

std::optional<std::uint16_t> parse_id(const std::string& text) {
  if (text.empty() || text.size() > 4 || text.front() == '-' || text.front() == '+') {
    return std::nullopt;
  }
  auto value = parse_number(text, 16);
  if (!value) return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

std::optional<std::string> unquote(const std::string& text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    return text.substr(1, text.size() - 2);
  }
  return std::nullopt;
}

std::optional<Bytes> parse_colon_bytes(const std::string& text) {
  Bytes out;
  std::size_t start = 0;
  while (true) {
    std::size_t colon = text.find(':', start);
    // At the last piece `colon` is npos and substr stops at the end of the text. A trailing colon,
    // as in "07:", leaves an empty piece, which fails.
    auto byte = parse_byte(text.substr(start, colon - start));
    if (!byte) return std::nullopt;
    out.push_back(*byte);
    if (colon == std::string::npos) return out;
    start = colon + 1;
  }
}

std::optional<Bytes> parse_args(LineReader& reader) {
  Bytes args;
  while (!reader.at_end()) {
    std::string word = reader.word();
    // Quotes decide the meaning: "ab" in quotes adds 61 62, bare ab adds the single byte 0xab.
    if (auto text = unquote(word)) {
      args.insert(args.end(), text->begin(), text->end());
    } else if (auto byte = parse_byte(word)) {
      args.push_back(*byte);
    } else {
      return std::nullopt;
    }
  }
  if (args.size() > kArgsLength) return std::nullopt;
  return args;
}

}  // namespace virtual_mouse
