#pragma once
// The permessage-deflate terms of a WebSocket upgrade answer, and the raw inflater that shows
// compressed messages readably. Inflation is bounded against decompression bombs.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "corvane/shared/records/HTTPHeader.hpp"

namespace corvane {

struct WebSocketDeflate {
  // The server resets its compression context for every message.
  bool serverNoContextTakeover = false;
  // The client does.
  bool clientNoContextTakeover = false;

  // The first "permessage-deflate" offer of the Sec-WebSocket-Extensions headers; nothing when the
  // answer agreed no such extension.
  static std::optional<WebSocketDeflate> negotiated(std::span<const HTTPHeader> headers);

  bool operator==(const WebSocketDeflate&) const = default;
};

// One continuous raw DEFLATE context (RFC 1951): messages inflated in turn share it, which is what
// context takeover needs.
class RawInflater {
 public:
  // Output is produced in steps of this size.
  static constexpr std::size_t step = 32768;
  // An inflation whose output would pass this fails.
  static constexpr std::size_t maxOutput = 16777216;

  struct Result {
    // The first `limit` bytes of the output.
    std::vector<std::uint8_t> bytes;
    // The whole output's length.
    std::size_t total = 0;
  };

  RawInflater();
  ~RawInflater();
  RawInflater(const RawInflater&) = delete;
  RawInflater& operator=(const RawInflater&) = delete;

  // Inflates one message payload (its trailing 00 00 FF FF removed by the sender, as RFC 7692
  // says); nothing on failure. Advances the context either way.
  std::optional<Result> inflate(std::span<const std::uint8_t> payload, std::size_t limit);

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
  bool ready_ = false;
};

using RawInflaterPtr = std::shared_ptr<RawInflater>;

}  // namespace corvane
