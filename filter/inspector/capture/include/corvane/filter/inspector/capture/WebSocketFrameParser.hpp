#pragma once
// RFC 6455 framing of one direction of an upgraded connection. It only observes: payloads are
// kept up to a limit, correctly unmasked, and a framing fault stops the direction for good.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvane {

struct WebSocketFrame {
  bool fin = false;
  // Marks a compressed message under permessage-deflate.
  bool rsv1 = false;
  std::uint8_t opcode = 0;
  bool masked = false;
  // The payload length from the header.
  std::uint64_t length = 0;
  // The unmasked payload, at most the parser's limit of it.
  std::vector<std::uint8_t> payload;
  // The header (masking key included) plus `length`.
  std::uint64_t wireBytes = 0;

  bool operator==(const WebSocketFrame&) const = default;
};

class WebSocketFrameParser {
 public:
  // Frames declaring more than this are refused.
  static constexpr std::uint64_t maxFrameLength = 268435456;

  // Keeps at most `payloadLimit` payload bytes per frame (below 1: none).
  explicit WebSocketFrameParser(std::int64_t payloadLimit);

  // The frames the chunk completes, in order; after a failure, frames completed earlier in the
  // same chunk and nothing later.
  std::vector<WebSocketFrame> feed(std::span<const std::uint8_t> chunk);

  std::size_t payloadLimit() const { return payloadLimit_; }
  // Why parsing stopped, once it has.
  const std::optional<std::string>& failure() const { return failure_; }

 private:
  enum class State : std::uint8_t { payload, header, failed };

  void readHeader(std::vector<WebSocketFrame>& out);
  void appendPayload(std::span<const std::uint8_t> run);
  void stop(std::string text);

  std::size_t payloadLimit_;
  State state_ = State::header;
  std::uint64_t remaining_ = 0;
  std::array<std::uint8_t, 14> header_{};
  std::size_t headerSize_ = 0;
  std::optional<WebSocketFrame> current_;
  std::array<std::uint8_t, 4> mask_{};
  bool hasMask_ = false;
  std::uint64_t maskOffset_ = 0;
  std::optional<std::string> failure_;
};

}  // namespace corvane
