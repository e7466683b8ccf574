#include "utf8.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace mirel {
namespace {

struct Decoded {
  char32_t code;
  std::size_t length;
};

// The code point at the start of `text`, or nothing when it does not start
// with a well-formed UTF-8 sequence.
std::optional<Decoded> decode_utf8(std::string_view text) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  std::uint8_t lead = byte(0);
  if (lead < 0x80) return Decoded{lead, 1};
  std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
  if (length == 0 || lead > 0xf4 || text.size() < length) return std::nullopt;
  char32_t code = lead & (0x7f >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return std::nullopt;
    code = (code << 6) | (byte(i) & 0x3f);
  }
  static constexpr std::array<char32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
    return std::nullopt;
  }
  return Decoded{code, length};
}

bool is_unicode_whitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
         c == 0x205f || c == 0x3000;
}

// C0 and C1 controls and DEL: what moves a terminal rather than shows.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7f && c < 0xa0); }

// Characters that show nothing themselves but hide, join, reorder or break
// the text around them: the Arabic letter mark, zero-width spaces and
// joiners, the direction marks, the line and paragraph separators,
// embeddings, overrides and isolates, the byte order mark and the tag
// characters.
bool is_invisible_format(char32_t c) {
  return c == 0x061c || (c >= 0x200b && c <= 0x200f) || c == 0x2028 || c == 0x2029 ||
         (c >= 0x202a && c <= 0x202e) || (c >= 0x2060 && c <= 0x2069) || c == 0xfeff ||
         (c >= 0xe0001 && c <= 0xe007f);
}

// Control characters (and bytes that are not UTF-8) as \x and two hex
// digits; for device text also backslashes doubled and the invisible format
// characters as \u{hex}, so that nothing in it can pass for an escape.
std::string escape_for_terminal(std::string_view text, bool device) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    auto decoded = decode_utf8(text);
    if (!decoded || is_control(decoded->code)) {
      const auto shown = decoded ? static_cast<std::uint32_t>(decoded->code)
                                 : static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[0]));
      out += fmt::format("\\x{:02x}", shown);
      text.remove_prefix(decoded ? decoded->length : 1);
      continue;
    }
    if (device && decoded->code == U'\\') {
      out += "\\\\";
    } else if (device && is_invisible_format(decoded->code)) {
      out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(decoded->code));
    } else {
      out.append(text.substr(0, decoded->length));
    }
    text.remove_prefix(decoded->length);
  }
  return out;
}

}  // namespace

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    auto decoded = decode_utf8(text);
    if (!decoded) {
      out += fmt::format("\\x{:02x}", static_cast<std::uint8_t>(text[0]));
      text.remove_prefix(1);
      continue;
    }
    char32_t c = decoded->code;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\0': out += "\\0"; break;
      default:
        if (is_control(c)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
          out.append(text.substr(0, decoded->length));
        }
    }
    text.remove_prefix(decoded->length);
  }
  out += '"';
  return out;
}

std::string escape_control_characters(std::string_view text) {
  return escape_for_terminal(text, false);
}

std::string escape_device_text(std::string_view text) { return escape_for_terminal(text, true); }

std::string escape_line_breaks(std::string_view text) {
  // Each break as its bytes in UTF-8 and as it is written instead.
  struct Break {
    std::string_view bytes;
    std::string_view shown;
  };
  static constexpr Break kBreaks[] = {
      {"\n", "\\n"},          {"\r", "\\r"},           {"\v", "\\v"},
      {"\f", "\\f"},          {"\xc2\x85", "\\u{85}"}, {"\xe2\x80\xa8", "\\u{2028}"},
      {"\xe2\x80\xa9", "\\u{2029}"},
  };
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const Break* found = nullptr;
    for (const Break& line_break : kBreaks) {
      if (text.starts_with(line_break.bytes)) found = &line_break;
    }
    if (found != nullptr) {
      out += found->shown;
      text.remove_prefix(found->bytes.size());
    } else {
      out += text.front();
      text.remove_prefix(1);
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view text) {
  while (!text.empty()) {
    auto decoded = decode_utf8(text);
    if (!decoded) return false;
    text.remove_prefix(decoded->length);
  }
  return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xef\xbf\xbd";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<std::uint8_t>(bytes[i]);
    if (lead < 0x80) {
      out += bytes[i++];
      continue;
    }
    // Length of the sequence and the range its second byte must lie in;
    // the narrower ranges shut out overlong forms, surrogates and code
    // points above U+10FFFF.
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
      length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      length = 3;
      if (lead == 0xe0) low = 0xa0;
      if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      length = 4;
      if (lead == 0xf0) low = 0x90;
      if (lead == 0xf4) high = 0x8f;
    }
    std::size_t end = i + 1;
    if (length != 0) {
      while (end < i + length && end < bytes.size()) {
        const auto next = static_cast<std::uint8_t>(bytes[end]);
        const bool fits = end == i + 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xbf;
        if (!fits) break;
        ++end;
      }
    }
    if (length != 0 && end == i + length) {
      out.append(bytes.substr(i, length));
    } else {
      out += kReplacement;
    }
    i = end;
  }
  return out;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
  while (!text.empty()) {
    auto decoded = decode_utf8(text);
    if (!decoded || !is_unicode_whitespace(decoded->code)) break;
    text.remove_prefix(decoded->length);
  }
  while (!text.empty()) {
    // Step back over continuation bytes to the start of the last character.
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<std::uint8_t>(text[start]) & 0xc0) == 0x80) --start;
    auto decoded = decode_utf8(text.substr(start));
    if (!decoded || start + decoded->length != text.size() ||
        !is_unicode_whitespace(decoded->code)) {
      break;
    }
    text.remove_suffix(decoded->length);
  }
  return text;
}

}  // namespace mirel
