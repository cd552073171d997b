#pragma once
// The captures that turn an upgraded WebSocket connection or a server-sent-event response into
// stream frames of its session. Their owner feeds them every chunk with its arrival time and
// records the session whenever a call reports a change.

#include <optional>
#include <span>
#include <string>

#include "corvane/filter/inspector/capture/SSEParser.hpp"
#include "corvane/filter/inspector/capture/StreamFrameBuffer.hpp"
#include "corvane/filter/inspector/capture/WebSocketDeflate.hpp"
#include "corvane/filter/inspector/capture/WebSocketMessageAssembler.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"

namespace corvane {

class WebSocketCapture {
 public:
  // The payload kept per message.
  static constexpr std::int64_t payloadLimit = 16384;

  // For the server's 101 answer with these headers: permessage-deflate as the answer agreed it.
  WebSocketCapture(Uuid sessionID, std::span<const HTTPHeader> answerHeaders);

  // Takes a chunk of one direction (`sent`: from the program); true when the session changed in a
  // way that must be recorded (messages came out, or the note changed).
  bool ingest(std::span<const std::uint8_t> bytes, FrameDirection direction, InspectorSession& session, Date at);

  // What the session says about the capture: compression, a stopped parser, messages left
  // compressed; absent when there is nothing to say.
  std::optional<std::string> streamNote() const;

  const std::optional<WebSocketDeflate>& deflate() const { return deflate_; }
  const StreamFrameBuffer& buffer() const { return buffer_; }
  bool closeSeen() const { return closeSeen_; }

 private:
  Uuid sessionID_;
  std::optional<WebSocketDeflate> deflate_;
  WebSocketMessageAssembler client_;
  WebSocketMessageAssembler server_;
  StreamFrameBuffer buffer_;
  bool closeSeen_ = false;
};

class SSECapture {
 public:
  explicit SSECapture(Uuid sessionID) : sessionID_(sessionID) {}

  // Takes a chunk of the server's body; true when at least one event came out. The owner counts
  // the bytes into the session itself.
  bool ingest(std::span<const std::uint8_t> bytes, InspectorSession& session, Date at);

  const SSEParser& parser() const { return parser_; }
  const StreamFrameBuffer& buffer() const { return buffer_; }

 private:
  Uuid sessionID_;
  SSEParser parser_;
  StreamFrameBuffer buffer_;
};

}  // namespace corvane
