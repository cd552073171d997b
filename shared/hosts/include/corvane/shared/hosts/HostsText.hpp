#pragma once
// The few Unicode rules the hosts model reads text by, on UTF-8: white space is TAB and the
// space separators (Zs); control characters are Cc and the line and paragraph separators.

#include <cstddef>
#include <string_view>

namespace corvane::hosts_text {

// Without TABs and space separators at either end; line breaks stay.
std::string_view trimmed(std::string_view text);
bool hasControlCharacter(std::string_view text);
// Code points; an invalid byte counts as one.
std::size_t characterCount(std::string_view text);

}  // namespace corvane::hosts_text
