#pragma once
// Reading raw HTTP/1 messages in tests: a head's header fields, a field's value, the body.

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/shared/records/HTTPHeader.hpp"

namespace corvane::testing {

// The value of the first header field named `name` (any letter case), empty when there is none.
inline std::string header(const std::vector<HTTPHeader>& headers, std::string_view name) {
  for (const HTTPHeader& h : headers) {
    if (h.name.size() == name.size() && std::equal(h.name.begin(), h.name.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
      return h.value;
    }
  }
  return {};
}

// The header fields of a raw HTTP message's head, in order.
inline std::vector<HTTPHeader> headFields(const std::string& message) {
  std::vector<HTTPHeader> fields;
  const std::size_t end = message.find("\r\n\r\n");
  std::size_t at = message.find("\r\n");
  while (at != std::string::npos && at < end) {
    const std::size_t next = message.find("\r\n", at + 2);
    const std::string line = message.substr(at + 2, next - at - 2);
    if (const std::size_t colon = line.find(':'); colon != std::string::npos) {
      const std::size_t value = line.find_first_not_of(' ', colon + 1);
      fields.push_back({line.substr(0, colon), value == std::string::npos ? "" : line.substr(value)});
    }
    at = next;
  }
  return fields;
}

// What follows a raw HTTP message's head.
inline std::string bodyOf(const std::string& message) {
  const std::size_t end = message.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : message.substr(end + 4);
}

}  // namespace corvane::testing
