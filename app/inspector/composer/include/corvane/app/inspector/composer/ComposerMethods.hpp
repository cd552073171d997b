#pragma once
// The HTTP methods the request editor offers: the standard seven, then the custom methods the user
// typed lately, kept as one text of methods separated by single spaces, the most recent first, at
// most five.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// "GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS".
std::span<const std::string_view> standardMethods();

// The typed text trimmed of spaces and tabs when it is 1 to 32 HTTP token characters, case kept.
std::optional<std::string> normalizedMethod(std::string_view text);

// The valid methods of the stored text that are not exactly a standard one, in stored order.
std::vector<std::string> customMethods(std::string_view stored);

// The stored text with `method` first and no other copy of it, at most five methods; unchanged
// for a standard method.
std::string addingCustomMethod(std::string_view method, std::string_view stored);

}  // namespace corvane
