#pragma once
// MQTT 3.1, 3.1.1 and 5 traffic as one message per packet. The client's CONNECT decides the
// protocol level the server's side is read with; passwords, will payloads and MQTT 5 properties
// (authentication data among them) are never shown.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "corvane/shared/inspector/WireMessage.hpp"

namespace corvane::MQTTDecoder {

inline constexpr std::array<std::string_view, 16> packetNames = {
    "",          "CONNECT", "CONNACK",     "PUBLISH",  "PUBACK",  "PUBREC",   "PUBREL",     "PUBCOMP",
    "SUBSCRIBE", "SUBACK",  "UNSUBSCRIBE", "UNSUBACK", "PINGREQ", "PINGRESP", "DISCONNECT", "AUTH"};

// Read without a CONNECT.
inline constexpr std::uint8_t defaultLevel = 4;

struct Described {
  WireDecodeResult result;
  // The level in effect at the end, for the other direction.
  std::uint8_t level = defaultLevel;
};

struct PacketText {
  std::string text;
  WireMessage::Tone tone = WireMessage::Tone::reply;
};

Described describe(std::span<const std::uint8_t> bytes, bool client, std::optional<std::uint8_t> level);
PacketText describePacket(std::uint8_t type, std::uint8_t flags, WireReader body, std::uint8_t level, bool client);
std::optional<std::uint8_t> connectLevel(WireReader body);
// 1 to 4 bytes of 7 bits, least significant first; none when the bytes end inside it or a fourth
// byte still continues.
std::optional<std::uint32_t> variableInteger(WireReader& reader);
std::string levelText(std::uint8_t level);
std::string reasonText(std::uint8_t code);

}  // namespace corvane::MQTTDecoder
