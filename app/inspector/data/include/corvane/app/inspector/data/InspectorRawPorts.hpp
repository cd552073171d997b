#pragma once
// The plain logic behind raw TCP captures in the views: the protocol a port or a raw session is
// taken to speak, hex rows of a capture's chunks, one group per raw port for a list, and the
// toggling of one port in a typed port list. Pure functions; any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/shared/inspector/InspectorSession.hpp"
#include "corvane/shared/inspector/RawStream.hpp"

namespace corvane::InspectorRawPorts {

// 6379 Redis, 5432 Postgres, 3306 MySQL, 1883 MQTT, anything else unknown.
RawProtocol protocol(std::uint16_t port);
// What the capture recognised, else what the remote port implies.
RawProtocol protocol(const InspectorSession& session);
// "Redis", "Postgres", "MySQL", "MQTT", "TCP".
std::string_view title(RawProtocol protocol);

// The protocols the set-up offers as chips, in their order, each with its well-known port.
struct Chip {
  RawProtocol protocol;
  std::uint16_t port;
};
std::span<const Chip> chips();

// One line of a hex view: a chunk's header (no lineStart) or 16 of its kept bytes.
struct HexRow {
  int id = 0;
  int frame = 0;
  std::optional<int> lineStart;
  // Where the line starts in its direction's stream of kept bytes.
  std::int64_t streamOffset = 0;
  bool operator==(const HexRow&) const = default;
};
std::vector<HexRow> hexRows(std::span<const StreamFrame> frames);

// One raw port: configured, seen in raw sessions, or both.
struct Group {
  std::uint16_t port = 0;
  RawProtocol proto = RawProtocol::unknown;
  int sessions = 0;
  // "Redis :6379".
  std::string title() const;
  bool operator==(const Group&) const = default;
};
// Sessions without a raw capture are skipped; a port's first known protocol stays. By port.
std::vector<Group> groups(std::span<const InspectorSession> sessions, std::span<const std::uint16_t> rawPorts);

// The port list read from `text` with `port` removed when it holds it, else appended, written
// back normalised ("5432, 6379").
std::string toggle(std::uint16_t port, std::string_view text);

}  // namespace corvane::InspectorRawPorts
