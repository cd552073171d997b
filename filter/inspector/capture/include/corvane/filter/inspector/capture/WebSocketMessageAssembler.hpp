#pragma once
// Joins one direction's WebSocket frames into messages: control frames pass at once, fragments
// are joined, and compressed messages are inflated when permessage-deflate was agreed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvane/filter/inspector/capture/WebSocketDeflate.hpp"
#include "corvane/filter/inspector/capture/WebSocketFrameParser.hpp"

namespace corvane {

struct WebSocketMessage {
  // The first frame's: 1 text, 2 binary, 8 close, 9 ping, 10 pong.
  std::uint8_t opcode = 0;
  // Cut to the assembler's limit once finished.
  std::vector<std::uint8_t> payload;
  // The frames' lengths summed, or the inflated length after inflation.
  std::uint64_t size = 0;
  std::uint64_t wireBytes = 0;
  std::uint64_t fragments = 0;
  // Absent for a message sent uncompressed; false when a compressed one stayed compressed.
  std::optional<bool> inflated;
  std::optional<std::int64_t> closeCode;
  std::optional<std::string> closeReason;

  bool operator==(const WebSocketMessage&) const = default;
};

class WebSocketMessageAssembler {
 public:
  // A compressed message is kept whole up to this before it is inflated.
  static constexpr std::int64_t deflatePayloadLimit = 4194304;

  // `noContextTakeover`: the sender of this direction resets its compression context per message.
  WebSocketMessageAssembler(std::int64_t limit, bool inflates, bool noContextTakeover);

  // The messages the chunk completes, in order.
  std::vector<WebSocketMessage> feed(std::span<const std::uint8_t> chunk);

  const WebSocketFrameParser& parser() const { return parser_; }
  // The shared context is lost: no later message of this direction is inflated.
  bool inflateBroken() const { return inflateBroken_; }

 private:
  WebSocketMessage finish(WebSocketMessage message);
  void inflate(WebSocketMessage& message);
  static WebSocketMessage controlMessage(WebSocketFrame frame);

  std::size_t payloadLimit_;
  bool deflate_;
  bool noContextTakeover_;
  WebSocketFrameParser parser_;
  RawInflaterPtr inflater_;
  bool inflateBroken_ = false;
  std::optional<WebSocketMessage> pending_;
  bool pendingCompressed_ = false;
  bool pendingTruncated_ = false;
};

}  // namespace corvane
