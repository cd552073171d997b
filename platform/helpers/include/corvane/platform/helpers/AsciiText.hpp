#pragma once
// Case and white space as protocols and file formats know them: header and host names, digests,
// key words and the lines of system files. A user's text goes through Unicode.hpp instead.

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// `c` with A-Z mapped to a-z; every other byte as it is.
constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `text` with A-Z mapped to a-z; every other byte, UTF-8 included, as it is.
std::string asciiLowercased(std::string_view text);

// `text` with a-z mapped to A-Z (HTTP methods); every other byte as it is.
std::string asciiUppercased(std::string_view text);

// Whether `a` and `b` are the same but for the case of A-Z.
bool equalsIgnoringASCIICase(std::string_view a, std::string_view b);

// Spaces and tabs: the white space of header values and lists.
inline constexpr std::string_view asciiSpacesAndTabs = " \t";
// What the C locale's isspace accepts: spaces, tabs and line breaks.
inline constexpr std::string_view asciiWhitespace = " \t\n\v\f\r";

// `text` without the leading and trailing bytes that are in `characters`. A view into `text`.
std::string_view trimmed(std::string_view text, std::string_view characters = asciiSpacesAndTabs);

// A decimal number as people type one: an optional sign, digits with an optional point (a
// fraction alone too), an optional exponent, and nothing else (no white space, no "inf" or
// "nan", no hexadecimal). None for any other text and for a value beyond a double's range.
std::optional<double> plainDecimal(std::string_view text);

}  // namespace corvane
