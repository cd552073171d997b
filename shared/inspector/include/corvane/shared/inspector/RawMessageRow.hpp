#pragma once
// One row of the raw capture's messages tab: a decoded message placed in the conversation, and
// the pipeline that cuts a capture's two directions into those rows. The pipeline over streams
// includes no JSON or record headers, so that the fuzz targets compile it on their own; the
// overload that takes a whole capture is declared here and built with the records.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/shared/inspector/FrameDirection.hpp"
#include "corvane/shared/inspector/RawStream.hpp"
#include "corvane/shared/inspector/WireMessage.hpp"

namespace corvane {

struct RawCapture;

// One row of the messages tab.
struct RawMessageRow {
  // The one-byte fields last: a full capture has some 70 000 rows, and the padding adds up.
  std::int64_t id = 0;
  // Capture time of the frame the message begins in, in seconds from the session's start.
  double offset = 0;
  std::int64_t size = 0;
  // Start within the direction's stream, for the jump to the hex dump.
  std::int64_t position = 0;
  std::string text;
  FrameDirection direction = FrameDirection::sent;
  WireMessage::Tone tone = WireMessage::Tone::info;

  // The conversation's rows ordered by frame then by position, with a note per direction for
  // bytes left over; none for `unknown`, which has no decoder (the view shows hex only).
  static std::optional<std::vector<RawMessageRow>> rows(const RawCapture& capture, RawProtocol protocol);
  static std::optional<std::vector<RawMessageRow>> rows(const RawStream& sent, const RawStream& received,
                                                        RawProtocol protocol);

  bool operator==(const RawMessageRow&) const = default;
};

// Both directions decoded, the client's first since the server's side needs what it learned;
// none for `unknown`.
std::optional<std::pair<WireDecodeResult, WireDecodeResult>> decodeStreams(RawProtocol protocol,
                                                                           std::span<const std::uint8_t> sent,
                                                                           std::span<const std::uint8_t> received);

// The protocol the messages tab decodes with: the one recognised from the first bytes, else the
// remote port's well-known one (1883 MQTT, 3306 MySQL, 5432 Postgres, 6379 Redis), else `unknown`.
RawProtocol rawMessageProtocol(std::optional<RawProtocol> detected, std::uint16_t remotePort);

// The name a note gives the protocol ("Redis", "Postgres", "MySQL", "MQTT"); empty for `unknown`.
std::string_view rawProtocolName(RawProtocol protocol);

}  // namespace corvane
