#pragma once
// The error a proxied flow or an upstream connection reports: its sentence is what a relay adds
// to its failure text in parentheses, and the system error number is kept for callers that sort.

#include <string>

namespace corvane {

struct NetworkError {
  std::string description;
  int systemError = 0;

  bool operator==(const NetworkError&) const = default;
};

}  // namespace corvane
