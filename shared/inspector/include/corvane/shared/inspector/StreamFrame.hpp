#pragma once
// One captured unit of a stream an Inspector session carries: a WebSocket message, a
// server-sent event or a chunk of a raw TCP capture.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/Json.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/inspector/FrameDirection.hpp"

namespace corvane {

std::string_view text(FrameDirection direction);
std::optional<FrameDirection> parseFrameDirection(std::string_view text);

// What a frame is; only the server-sent event and the WebSocket control frame carry a payload.
struct FrameKind {
  enum class Case : std::uint8_t { sseEvent, webSocketText, webSocketBinary, webSocketControl, grpcMessage, raw };

  Case kind = Case::raw;
  // The event's name; meaningful for sseEvent only.
  std::string name;
  // The WebSocket opcode; meaningful for webSocketControl only.
  std::uint8_t opcode = 0;

  static FrameKind sseEvent(std::string name) { return {Case::sseEvent, std::move(name), 0}; }
  static FrameKind webSocketText() { return {Case::webSocketText, {}, 0}; }
  static FrameKind webSocketBinary() { return {Case::webSocketBinary, {}, 0}; }
  static FrameKind webSocketControl(std::uint8_t opcode) { return {Case::webSocketControl, {}, opcode}; }
  static FrameKind grpcMessage() { return {Case::grpcMessage, {}, 0}; }
  static FrameKind raw() { return {Case::raw, {}, 0}; }

  // By case and that case's payload.
  bool operator==(const FrameKind& other) const;
};

struct StreamFrame {
  Uuid id;
  Uuid sessionID;
  // Position in the session's stream over both directions; dropped frames keep their numbers.
  std::int64_t index = 0;
  // Seconds from the session's start.
  double offset = 0;
  FrameDirection direction = FrameDirection::sent;
  FrameKind kind;
  // The whole content's length; `payload` is shorter when the capture cut it.
  std::int64_t size = 0;
  std::vector<std::uint8_t> payload;
  std::optional<std::string> eventID;
  std::optional<std::int64_t> retry;
  std::optional<std::int64_t> closeCode;
  std::optional<std::string> closeReason;
  // Present only for a message assembled from two frames or more.
  std::optional<std::int64_t> fragments;
  // Present only for a WebSocket message that arrived compressed.
  std::optional<bool> inflated;

  // The bytes the frame holds: payload, event id, close reason and event name.
  std::int64_t contentSize() const;

  bool operator==(const StreamFrame&) const = default;
};

}  // namespace corvane

template <>
struct corvane::json::Codec<corvane::FrameKind> {
  static Value write(const FrameKind& kind, DateForm form);
  static FrameKind read(const Reader& reader, DateForm form);
};

// Writing fails on an offset that is not finite.
template <>
struct corvane::json::Codec<corvane::StreamFrame> {
  static Value write(const StreamFrame& frame, DateForm form);
  static StreamFrame read(const Reader& reader, DateForm form);
};
