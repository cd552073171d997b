#pragma once
// PostgreSQL traffic (protocol 3) as start-up, queries, authentication steps and row summaries.
// Passwords, SASL responses and cancel keys are never shown; a run of DataRow messages is one
// message.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/shared/inspector/WireMessage.hpp"

namespace corvane::PostgresDecoder {

inline constexpr std::string_view typeBytesClient = "QPBEDCSHXdcfFp";
inline constexpr std::string_view typeBytesServer = "RSKZTDCEN123nsItAGHWdcv";

inline constexpr std::uint32_t startupV30 = 196'608;
inline constexpr std::uint32_t startupV32 = 196'610;
inline constexpr std::uint32_t cancelRequest = 80'877'102;
inline constexpr std::uint32_t sslRequest = 80'877'103;
inline constexpr std::uint32_t gssEncRequest = 80'877'104;

inline constexpr std::int64_t untypedMinimum = 8;
inline constexpr std::int64_t untypedMaximum = 10'000;
inline constexpr std::int64_t typedMaximum = 1'073'741'824;

struct ClientSide {
  WireDecodeResult result;
  // SSLRequest and GSSENCRequest messages, each answered by one byte before the server's messages.
  int encryptionRequests = 0;
};

struct MessageText {
  std::string text;
  WireMessage::Tone tone = WireMessage::Tone::reply;
};

// A run of DataRow messages waiting to become one message.
struct DataRowRun {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::int64_t count = 0;
  std::string first;
};

ClientSide describeClient(std::span<const std::uint8_t> sent);
WireDecodeResult describeServer(std::span<const std::uint8_t> received, int encryptionRequests);

MessageText clientMessageText(std::uint8_t type, WireReader payload);
MessageText serverMessageText(std::uint8_t type, WireReader payload);

std::string dataRowText(WireReader payload);
std::string statementName(std::string_view name);
std::string collapsedText(std::string_view text);
// Emits the pending run, if any, and clears it.
void flushDataRows(std::optional<DataRowRun>& run, std::vector<WireMessage>& into);

}  // namespace corvane::PostgresDecoder
