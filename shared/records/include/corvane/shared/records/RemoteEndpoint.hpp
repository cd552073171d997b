#pragma once
// One side of a flow: numeric address, port and, where known, host name.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "corvane/platform/Json.hpp"

namespace corvane {

struct RemoteEndpoint {
  std::string address;
  std::uint16_t port = 0;
  std::optional<std::string> hostname;

  bool operator==(const RemoteEndpoint&) const = default;
};

}  // namespace corvane

template <>
struct std::hash<corvane::RemoteEndpoint> {
  std::size_t operator()(const corvane::RemoteEndpoint& endpoint) const noexcept;
};

template <>
struct corvane::json::Codec<corvane::RemoteEndpoint> {
  static Value write(const RemoteEndpoint& endpoint, DateForm form);
  static RemoteEndpoint read(const Reader& reader, DateForm form);
};
