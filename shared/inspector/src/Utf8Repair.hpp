#pragma once
// Text decoded from wire bytes as UTF-8, each invalid sequence (its maximal subpart) replaced by
// U+FFFD, the way the platform's lenient decoding does.

#include <string>
#include <string_view>

namespace corvane::utf8 {

bool isValid(std::string_view bytes);
std::string repaired(std::string_view bytes);

}  // namespace corvane::utf8
