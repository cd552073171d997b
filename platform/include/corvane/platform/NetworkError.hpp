#pragma once
// The error a proxied flow or an upstream connection reports: its sentence is what a relay adds
// to its failure text in parentheses, and the system error number is kept for callers that sort.

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

struct NetworkError {
  std::string description;
  int systemError = 0;
  // Set when the TLS layer failed rather than the socket: the TLS stack's status code, which the
  // relay classes into trust failures and others.
  std::optional<std::int32_t> tlsStatus;

  bool operator==(const NetworkError&) const = default;
};

}  // namespace corvane
