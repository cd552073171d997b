#pragma once
// The body of a captured request or response: its whole length and the start of it that was kept.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

struct CapturedBody {
  // The body's whole length as parsed; `data` holds at most the parser's capture limit of it.
  std::int64_t size = 0;
  std::optional<std::string> contentType;
  std::vector<std::uint8_t> data;
  bool operator==(const CapturedBody&) const = default;
};

}  // namespace corvane
