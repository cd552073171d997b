#include "corvane/shared/inspector/RawCapture.hpp"

#include <algorithm>
#include <string_view>

namespace corvane {
namespace {

bool contains(std::span<const std::uint8_t> bytes, std::string_view needle) {
  const auto found = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end(),
                                 [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
  return found != bytes.end();
}

}  // namespace

std::string_view text(RawProtocol protocol) {
  switch (protocol) {
    case RawProtocol::redis: return "redis";
    case RawProtocol::postgres: return "postgres";
    case RawProtocol::mysql: return "mysql";
    case RawProtocol::mqtt: return "mqtt";
    case RawProtocol::unknown: return "unknown";
  }
  return "unknown";
}

std::optional<RawProtocol> parseRawProtocol(std::string_view text) {
  for (RawProtocol p :
       {RawProtocol::redis, RawProtocol::postgres, RawProtocol::mysql, RawProtocol::mqtt, RawProtocol::unknown}) {
    if (corvane::text(p) == text) return p;
  }
  return std::nullopt;
}

std::optional<RawProtocol> detectRawProtocol(std::span<const std::uint8_t> sent,
                                             std::span<const std::uint8_t> received) {
  const auto s = sent.first(std::min<std::size_t>(sent.size(), 16));
  const auto r = received.first(std::min<std::size_t>(received.size(), 16));
  if (!s.empty()) {
    if (s.size() >= 8 && s[0] == 0) {
      const std::uint32_t code =
          (std::uint32_t{s[4]} << 24) | (std::uint32_t{s[5]} << 16) | (std::uint32_t{s[6]} << 8) | std::uint32_t{s[7]};
      // Cancel, SSL and GSS-encryption requests, then startup messages of protocols 3.2 and 3.0.
      if (code == 80'877'102 || code == 80'877'103 || code == 80'877'104 || code == 196'610 || code == 196'608) {
        return RawProtocol::postgres;
      }
    }
    if (s[0] == 0x10 && sent.size() >= 8 && (contains(s, "MQTT") || contains(s, "MQIsdp"))) {
      return RawProtocol::mqtt;
    }
    if (s[0] == '*' && contains(sent.first(std::min<std::size_t>(sent.size(), 64)), "\r\n$")) {
      return RawProtocol::redis;
    }
  }
  if (r.size() >= 5 && r[3] == 0 && r[4] == 10) return RawProtocol::mysql;
  return std::nullopt;
}

bool RawCapture::append(std::span<const std::uint8_t> chunk, FrameDirection direction, const Uuid& sessionID,
                        double offset) {
  if (chunk.empty()) return false;
  const bool sent = direction == FrameDirection::sent;
  std::int64_t& captured = sent ? capturedSent : capturedReceived;
  bool& truncated = sent ? truncatedSent : truncatedReceived;
  const std::int64_t remaining = directionLimit - captured;
  if (remaining <= 0 || frames.size() >= frameLimit) {
    truncated = true;
    return false;
  }
  const std::int64_t length = static_cast<std::int64_t>(chunk.size());
  const std::int64_t keep = std::min({remaining, length, framePayloadLimit});
  if (keep < length) truncated = true;

  StreamFrame frame;
  frame.id = Uuid::random();
  frame.sessionID = sessionID;
  frame.index = static_cast<std::int64_t>(frames.size());
  frame.offset = offset;
  frame.direction = direction;
  frame.kind = FrameKind::raw();
  frame.size = length;
  frame.payload.assign(chunk.begin(), chunk.begin() + keep);
  frames.push_back(std::move(frame));
  captured += keep;
  return true;
}

RawStream RawCapture::stream(FrameDirection direction) const {
  RawStream out;
  bool cut = false;
  for (const StreamFrame& frame : frames) {
    if (frame.direction != direction) continue;
    out.starts.push_back({static_cast<std::int64_t>(out.data.size()), frame.index, frame.offset});
    out.data.insert(out.data.end(), frame.payload.begin(), frame.payload.end());
    if (static_cast<std::int64_t>(frame.payload.size()) < frame.size) {
      cut = true;
      break;
    }
  }
  out.isComplete = !cut && !(direction == FrameDirection::sent ? truncatedSent : truncatedReceived);
  return out;
}

}  // namespace corvane

namespace corvane::json {

Value Codec<RawCapture>::write(const RawCapture& c, DateForm form) {
  Value v = Value::object();
  v["frames"] = writeRecords(c.frames, form);
  v["capturedSent"] = c.capturedSent;
  v["capturedReceived"] = c.capturedReceived;
  v["truncatedSent"] = c.truncatedSent;
  v["truncatedReceived"] = c.truncatedReceived;
  if (c.detected) v["detected"] = text(*c.detected);
  return v;
}

RawCapture Codec<RawCapture>::read(const Reader& r, DateForm form) {
  RawCapture c;
  c.frames = readRecords<StreamFrame>(r.array("frames"), r.describe("frames"), form);
  c.capturedSent = r.integer<std::int64_t>("capturedSent");
  c.capturedReceived = r.integer<std::int64_t>("capturedReceived");
  c.truncatedSent = r.boolean("truncatedSent");
  c.truncatedReceived = r.boolean("truncatedReceived");
  c.detected = r.optionalEnumeration<RawProtocol>("detected", parseRawProtocol);
  return c;
}

}  // namespace corvane::json
