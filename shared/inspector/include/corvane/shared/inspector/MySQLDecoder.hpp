#pragma once
// MySQL traffic (protocol 4.1) as login, commands, answers and whole result sets. The client's
// side is read first: the server's side needs the commands it answers, in order, and the
// client's capability flags. Passwords and authentication data show only their size.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvane/shared/inspector/WireMessage.hpp"

namespace corvane::MySQLDecoder {

inline constexpr std::uint32_t clientConnectWithDB = 0x0000'0008;
inline constexpr std::uint32_t clientSSL = 0x0000'0800;
inline constexpr std::uint32_t clientSecureConnection = 0x0000'8000;
inline constexpr std::uint32_t clientPluginAuthLenencClientData = 0x0020'0000;
inline constexpr std::uint32_t clientDeprecateEOF = 0x0100'0000;
inline constexpr std::uint32_t clientQueryAttributes = 0x0800'0000;

struct Packet {
  // Stream offsets of the (first) header and just after the (last) payload.
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::uint8_t sequence = 0;
  // The parts of a split packet joined.
  std::vector<std::uint8_t> payload;

  bool operator==(const Packet&) const = default;
};

struct Framing {
  std::vector<Packet> packets;
  // Just after the last complete packet.
  std::int64_t offset = 0;
};

struct ClientSide {
  WireDecodeResult result;
  // The command bytes that expect an answer, in order.
  std::vector<std::uint8_t> commands;
  std::uint32_t capabilities = 0;
};

Framing packets(std::span<const std::uint8_t> bytes);
ClientSide describeClient(std::span<const std::uint8_t> sent);
WireDecodeResult describeServer(std::span<const std::uint8_t> received, const std::vector<std::uint8_t>& commands,
                                std::uint32_t capabilities);

std::string commandText(std::span<const std::uint8_t> payload, std::uint32_t capabilities);
std::string loginText(std::span<const std::uint8_t> payload, std::uint32_t capabilities);
std::string collapsedText(std::span<const std::uint8_t> payload, std::int64_t from);
std::string errorText(std::span<const std::uint8_t> payload);
std::string okText(std::span<const std::uint8_t> payload);
std::string rowText(std::span<const std::uint8_t> payload);
std::string resultSetText(const std::vector<std::string>& columns, std::int64_t rows,
                          const std::optional<std::string>& first, bool complete);

}  // namespace corvane::MySQLDecoder
