#pragma once

#include <string>
#include <string_view>

namespace mirel {

// `text` between double quotes, with quotes and backslashes escaped by a
// backslash, tab, carriage return, line feed and NUL written as \t, \r, \n
// and \0, other control characters as \u{hex}, and bytes that are not UTF-8
// as \x followed by two hexadecimal digits.
std::string debug_quoted(std::string_view text);

// `text` with each control character (U+0000 to U+001F, U+007F and U+0080
// to U+009F) written as \x and the two lower-case hexadecimal digits of its
// code point, e.g. ESC as \x1b, so that a terminal shows it instead of
// obeying it. A byte that is not UTF-8 is written the same way.
std::string escape_control_characters(std::string_view text);

// Text that a device chose, for a terminal: as escape_control_characters
// has it, and also each backslash doubled (so that a literal "\x1b" cannot
// pass for an escaped ESC) and each invisible character that can hide,
// reorder or break text (U+061C, U+200B to U+200F, U+2028, U+2029, U+202A to
// U+202E, U+2060 to U+2069, U+FEFF, U+E0001 to U+E007F) written as \u{hex},
// e.g. \u{202e}.
std::string escape_device_text(std::string_view text);

// `text` with each line feed written as \n, carriage return as \r, vertical
// tab as \v, form feed as \f, and next line (U+0085), line separator
// (U+2028) and paragraph separator (U+2029) as \u{85}, \u{2028} and
// \u{2029}, and nothing else changed, so that it stays on its own line of a
// report whatever reads it.
std::string escape_line_breaks(std::string_view text);

bool is_valid_utf8(std::string_view text);

// `bytes` read as UTF-8, with U+FFFD in place of each maximal ill-formed
// subpart (a lead byte and as many of its continuation bytes as could still
// have formed a character).
std::string decode_utf8_lossy(std::string_view bytes);

// `text` (UTF-8) without leading and trailing Unicode white space.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace mirel
