#include "corvane/app/inspector/data/InspectorRawPorts.hpp"

#include <algorithm>
#include <array>
#include <map>

#include "corvane/app/inspector/data/InspectorSetupLogic.hpp"

namespace corvane::InspectorRawPorts {

RawProtocol protocol(std::uint16_t port) {
  switch (port) {
    case 6379: return RawProtocol::redis;
    case 5432: return RawProtocol::postgres;
    case 3306: return RawProtocol::mysql;
    case 1883: return RawProtocol::mqtt;
    default: return RawProtocol::unknown;
  }
}

RawProtocol protocol(const InspectorSession& session) {
  if (session.raw && session.raw->detected) return *session.raw->detected;
  return protocol(session.remote.port);
}

std::string_view title(RawProtocol protocol) {
  switch (protocol) {
    case RawProtocol::redis: return "Redis";
    case RawProtocol::postgres: return "Postgres";
    case RawProtocol::mysql: return "MySQL";
    case RawProtocol::mqtt: return "MQTT";
    case RawProtocol::unknown: return "TCP";
  }
  return "TCP";
}

std::span<const Chip> chips() {
  static constexpr std::array<Chip, 4> list{{{RawProtocol::redis, 6379},
                                             {RawProtocol::postgres, 5432},
                                             {RawProtocol::mysql, 3306},
                                             {RawProtocol::mqtt, 1883}}};
  return list;
}

std::vector<HexRow> hexRows(std::span<const StreamFrame> frames) {
  std::vector<HexRow> rows;
  std::int64_t sent = 0;
  std::int64_t received = 0;
  for (std::size_t index = 0; index < frames.size(); ++index) {
    const StreamFrame& frame = frames[index];
    std::int64_t& offset = frame.direction == FrameDirection::sent ? sent : received;
    const int i = static_cast<int>(index);
    rows.push_back({static_cast<int>(rows.size()), i, std::nullopt, offset});
    const auto kept = static_cast<std::int64_t>(frame.payload.size());
    for (std::int64_t start = 0; start < kept; start += 16) {
      rows.push_back({static_cast<int>(rows.size()), i, static_cast<int>(start), offset + start});
    }
    offset += kept;
  }
  return rows;
}

std::string Group::title() const { return std::string(InspectorRawPorts::title(proto)) + " :" + std::to_string(port); }

std::vector<Group> groups(std::span<const InspectorSession> sessions, std::span<const std::uint16_t> rawPorts) {
  std::map<std::uint16_t, Group> table;
  for (const InspectorSession& session : sessions) {
    if (!session.raw) continue;
    const std::uint16_t port = session.remote.port;
    const std::optional<RawProtocol> detected = session.raw->detected;
    RawProtocol proto;
    int count = 0;
    if (const auto found = table.find(port); found != table.end()) {
      proto = found->second.proto;
      count = found->second.sessions;
    } else {
      proto = detected ? *detected : protocol(port);
    }
    // A later session's recognised protocol names a port nothing implied; a known one stays.
    if (proto == RawProtocol::unknown && detected) proto = *detected;
    table[port] = Group{port, proto, count + 1};
  }
  for (const std::uint16_t port : rawPorts) {
    table.try_emplace(port, Group{port, protocol(port), 0});
  }
  std::vector<Group> result;
  result.reserve(table.size());
  for (auto& [port, group] : table) result.push_back(group);
  return result;
}

std::string toggle(std::uint16_t port, std::string_view text) {
  std::vector<std::uint16_t> list = InspectorSetupLogic::ports(text);
  if (const auto found = std::find(list.begin(), list.end(), port); found != list.end()) {
    list.erase(found);
  } else {
    list.push_back(port);
  }
  return InspectorSetupLogic::portsText(list);
}

}  // namespace corvane::InspectorRawPorts
