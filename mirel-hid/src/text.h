#pragma once

#include <string>
#include <string_view>

namespace mirel {

// `text` between double quotes, with quotes and backslashes escaped by a
// backslash, tab, carriage return, line feed and NUL written as \t, \r, \n
// and \0, other control characters as \u{hex}, and bytes that are not UTF-8
// as \x followed by two hexadecimal digits.
std::string debug_quoted(std::string_view text);

bool is_valid_utf8(std::string_view text);

// `text` (UTF-8) without leading and trailing Unicode white space.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace mirel
