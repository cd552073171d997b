#include "corvane/shared/inspector/MQTTDecoder.hpp"

#include <cstdio>
#include <vector>

#include "corvane/platform/helpers/Utf8.hpp"

namespace corvane::MQTTDecoder {
namespace {

using Tone = WireMessage::Tone;

enum : std::uint8_t {
  connect = 1,
  connack,
  publish,
  puback,
  pubrec,
  pubrel,
  pubcomp,
  subscribe,
  suback,
  unsubscribe,
  unsuback,
  pingreq,
  pingresp,
  disconnect,
  auth,
};

std::optional<std::string> string(WireReader& r) {
  const auto start = r.position();
  const auto length = r.uint16BE();
  if (!length) return std::nullopt;
  const auto bytes = r.bytes(*length);
  if (!bytes) {
    r.setPosition(start);
    return std::nullopt;
  }
  return utf8Repaired(*bytes);
}

std::string stringOr(WireReader& r, std::string_view missing) {
  auto s = string(r);
  return s ? std::move(*s) : std::string(missing);
}

// MQTT 5 properties: a variable-length count of bytes, never shown.
void skipProperties(WireReader& r) {
  const auto length = variableInteger(r);
  if (length) r.skip(*length);
}

std::string identifierOr(WireReader& r) {
  const auto id = r.uint16BE();
  return id ? std::to_string(*id) : "?";
}

PacketText connectText(WireReader& r) {
  const std::string protocol = stringOr(r, "?");
  const std::uint8_t level = r.uint8().value_or(0);
  const std::uint8_t flags = r.uint8().value_or(0);
  const std::uint16_t keepAlive = r.uint16BE().value_or(0);
  if (level >= 5) skipProperties(r);
  const std::string client = stringOr(r, "");
  std::string will;
  if (flags & 0x04) {
    if (level >= 5) skipProperties(r);
    will = stringOr(r, "");
    if (const auto length = r.uint16BE()) r.skip(*length);
  }
  std::string user;
  if (flags & 0x80) user = stringOr(r, "");
  std::string text = "CONNECT " + protocol + " v" + levelText(level) +
                     " client=" + (client.empty() ? "(empty)" : client) + " keepalive " + std::to_string(keepAlive) +
                     "s";
  if (flags & 0x02) text += " clean";
  if (flags & 0x04) text += " will=" + will;
  if (flags & 0x80) text += " user=" + user;
  if (flags & 0x40) text += " password=(hidden)";
  return {text, Tone::command};
}

std::string connackRefusal(std::uint8_t code) {
  switch (code) {
    case 0: return "accepted";
    case 1: return "refused: protocol version";
    case 2: return "refused: client identifier";
    case 3: return "refused: server unavailable";
    case 4: return "refused: bad user name or password";
    case 5: return "refused: not authorized";
    default: return "refused (" + std::to_string(code) + ")";
  }
}

}  // namespace

std::optional<std::uint32_t> variableInteger(WireReader& r) {
  const auto start = r.position();
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const auto b = r.uint8();
    if (!b) break;
    value |= static_cast<std::uint32_t>(*b & 0x7F) << (7 * i);
    if ((*b & 0x80) == 0) return value;
  }
  r.setPosition(start);
  return std::nullopt;
}

std::optional<std::uint8_t> connectLevel(WireReader body) {
  if (!string(body)) return std::nullopt;
  return body.uint8();
}

std::string levelText(std::uint8_t level) {
  switch (level) {
    case 3: return "3.1";
    case 4: return "3.1.1";
    case 5: return "5";
    default: return "level " + std::to_string(level);
  }
}

std::string reasonText(std::uint8_t code) {
  switch (code) {
    case 0x00: return "success";
    case 0x04: return "disconnect with will";
    case 0x10: return "no matching subscribers";
    case 0x11: return "no subscription existed";
    case 0x18: return "continue authentication";
    case 0x80: return "unspecified error";
    case 0x81: return "malformed packet";
    case 0x82: return "protocol error";
    case 0x83: return "implementation specific error";
    case 0x84: return "unsupported protocol version";
    case 0x85: return "client identifier not valid";
    case 0x86: return "bad user name or password";
    case 0x87: return "not authorized";
    case 0x88: return "server unavailable";
    case 0x89: return "server busy";
    case 0x8A: return "banned";
    case 0x8D: return "keep alive timeout";
    case 0x8E: return "session taken over";
    case 0x8F: return "topic filter invalid";
    case 0x90: return "topic name invalid";
    case 0x91: return "packet identifier in use";
    case 0x97: return "quota exceeded";
    case 0x99: return "payload format invalid";
    case 0x9A: return "retain not supported";
    case 0x9B: return "QoS not supported";
    case 0x9C: return "use another server";
    case 0x9D: return "server moved";
    case 0x9E: return "shared subscriptions not supported";
    case 0x9F: return "connection rate exceeded";
    case 0xA2: return "wildcard subscriptions not supported";
    default: {
      char text[16];
      std::snprintf(text, sizeof text, "reason 0x%02x", code);
      return text;
    }
  }
}

PacketText describePacket(std::uint8_t type, std::uint8_t flags, WireReader r, std::uint8_t level, bool client) {
  const Tone side = client ? Tone::command : Tone::reply;
  const bool five = level >= 5;
  const std::string name(packetNames[type & 15]);
  switch (type) {
    case connect: return connectText(r);
    case connack: {
      r.skip(1);
      const std::uint8_t code = r.uint8().value_or(0);
      if (!five) return {"CONNACK " + connackRefusal(code), code == 0 ? Tone::reply : Tone::error};
      return {"CONNACK " + reasonText(code), code >= 0x80 ? Tone::error : Tone::reply};
    }
    case publish: {
      const std::string topic = stringOr(r, "?");
      const int qos = (flags >> 1) & 3;
      std::string text = "PUBLISH " + topic + " qos " + std::to_string(qos);
      if (qos != 0) {
        if (const auto id = r.uint16BE()) text += " id " + std::to_string(*id);
      }
      if (flags & 0x01) text += " retain";
      if (flags & 0x08) text += " dup";
      if (five) skipProperties(r);
      const auto payload = r.rest();
      text += ": " + (payload.empty() ? std::string("(empty)") : WireMessage::render(payload, 200));
      return {text, side};
    }
    case puback:
    case pubrec:
    case pubrel:
    case pubcomp:
    case unsuback: {
      std::string text = name + " id " + identifierOr(r);
      Tone tone = side;
      if (five && type != unsuback) {
        if (const auto reason = r.uint8()) {
          text += " " + reasonText(*reason);
          if (*reason >= 0x80) tone = Tone::error;
        }
      }
      return {text, tone};
    }
    case subscribe:
    case unsubscribe: {
      std::string text = name + " id " + identifierOr(r);
      if (five) skipProperties(r);
      std::vector<std::string> entries;
      while (r.remaining() >= 2) {
        auto filter = string(r);
        if (!filter) break;
        if (type == subscribe) {
          if (const auto options = r.uint8()) *filter += " (qos " + std::to_string(*options & 3) + ")";
        }
        entries.push_back(std::move(*filter));
      }
      text += ": ";
      for (std::size_t i = 0; i < entries.size(); ++i) text += (i ? ", " : "") + entries[i];
      return {text, Tone::command};
    }
    case suback: {
      std::string text = "SUBACK id " + identifierOr(r) + ": ";
      if (five) skipProperties(r);
      bool failed = false;
      bool first = true;
      for (std::uint8_t code : r.rest()) {
        if (!first) text += ", ";
        first = false;
        if (code <= 2) {
          text += "qos " + std::to_string(code);
        } else {
          text += five ? reasonText(code) : "failure";
        }
        failed = failed || code >= 0x80;
      }
      return {text, failed ? Tone::error : Tone::reply};
    }
    case pingreq:
    case pingresp: return {name, side};
    case disconnect:
      if (five) {
        if (const auto reason = r.uint8()) {
          return {"DISCONNECT " + reasonText(*reason), *reason >= 0x80 ? Tone::error : side};
        }
      }
      return {"DISCONNECT", side};
    case auth: {
      const auto reason = r.uint8();
      return {reason ? "AUTH " + reasonText(*reason) : "AUTH", side};
    }
    default: return {name, side};
  }
}

Described describe(std::span<const std::uint8_t> bytes, bool client, std::optional<std::uint8_t> given) {
  Described out;
  out.level = given.value_or(defaultLevel);
  const auto size = static_cast<std::int64_t>(bytes.size());
  std::int64_t position = 0;
  while (position < size) {
    const std::uint8_t first = bytes[static_cast<std::size_t>(position)];
    if (first < 16) {
      out.result.invalid = true;
      break;
    }
    WireReader header(bytes, position + 1);
    const auto start = header.position();
    const auto length = variableInteger(header);
    if (!length) {
      // A fourth length byte that still continues is malformed; running out of bytes is not.
      out.result.invalid = size - start >= 4 && (bytes[static_cast<std::size_t>(start + 3)] & 0x80) != 0;
      break;
    }
    const std::int64_t bodyStart = header.position();
    if (size - bodyStart < static_cast<std::int64_t>(*length)) break;
    const std::int64_t bodyEnd = bodyStart + *length;
    const std::uint8_t type = first >> 4;
    const WireReader body(bytes, bodyStart, bodyEnd);
    if (type == connect) {
      if (const auto level = connectLevel(body)) out.level = *level;
    }
    PacketText described = describePacket(type, first & 15, body, out.level, client);
    out.result.messages.push_back({position, bodyEnd - position, std::move(described.text), described.tone});
    position = bodyEnd;
  }
  out.result.consumed = position;
  return out;
}

}  // namespace corvane::MQTTDecoder
