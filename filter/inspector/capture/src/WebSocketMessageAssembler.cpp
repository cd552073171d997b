#include "corvane/filter/inspector/capture/WebSocketMessageAssembler.hpp"

#include <algorithm>
#include <limits>

#include "corvane/platform/helpers/Utf8.hpp"

namespace corvane {
namespace {

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

WebSocketMessageAssembler::WebSocketMessageAssembler(std::int64_t limit, bool inflates, bool noContextTakeover)
    : payloadLimit_(limit < 1 ? 0 : static_cast<std::size_t>(limit)),
      deflate_(inflates),
      noContextTakeover_(noContextTakeover),
      parser_(inflates ? deflatePayloadLimit : limit) {}

std::vector<WebSocketMessage> WebSocketMessageAssembler::feed(std::span<const std::uint8_t> chunk) {
  std::vector<WebSocketMessage> out;
  std::vector<WebSocketFrame> frames = parser_.feed(chunk);
  for (WebSocketFrame& frame : frames) {
    if (frame.opcode >= 8) {
      out.push_back(controlMessage(std::move(frame)));
      continue;
    }
    const bool cut = frame.payload.size() < frame.length;
    if (frame.opcode == 1 || frame.opcode == 2) {
      WebSocketMessage message;
      message.opcode = frame.opcode;
      message.size = frame.length;
      message.wireBytes = frame.wireBytes;
      message.fragments = 1;
      message.payload = std::move(frame.payload);
      pending_ = std::move(message);
      pendingCompressed_ = frame.rsv1;
      pendingTruncated_ = cut;
    } else {
      if (!pending_) continue;
      WebSocketMessage& message = *pending_;
      message.size = saturatingAdd(message.size, frame.length);
      message.wireBytes = saturatingAdd(message.wireBytes, frame.wireBytes);
      message.fragments += 1;
      const std::size_t limit = parser_.payloadLimit();
      const std::size_t room = limit - std::min(message.payload.size(), limit);
      const std::size_t take = std::min(room, frame.payload.size());
      message.payload.insert(message.payload.end(), frame.payload.begin(),
                             frame.payload.begin() + static_cast<std::ptrdiff_t>(take));
      // Bytes lost at the message's own limit leave a compressed payload just as incomplete as
      // bytes lost at the frame's.
      if (cut || take < frame.payload.size()) pendingTruncated_ = true;
    }
    if (frame.fin && pending_) {
      out.push_back(finish(std::move(*pending_)));
      pending_.reset();
    }
  }
  return out;
}

WebSocketMessage WebSocketMessageAssembler::finish(WebSocketMessage message) {
  if (pendingCompressed_) {
    message.inflated = false;
    inflate(message);
  }
  if (message.payload.size() > payloadLimit_) message.payload.resize(payloadLimit_);
  return message;
}

void WebSocketMessageAssembler::inflate(WebSocketMessage& message) {
  if (!deflate_ || inflateBroken_) return;
  if (pendingTruncated_) {
    if (noContextTakeover_) {
      inflater_.reset();
    } else {
      inflateBroken_ = true;
    }
    return;
  }
  if (noContextTakeover_ || !inflater_) inflater_ = std::make_shared<RawInflater>();
  auto result = inflater_->inflate(message.payload, payloadLimit_);
  if (!result) {
    inflater_.reset();
    if (!noContextTakeover_) inflateBroken_ = true;
    return;
  }
  message.payload = std::move(result->bytes);
  message.size = result->total;
  message.inflated = true;
}

WebSocketMessage WebSocketMessageAssembler::controlMessage(WebSocketFrame frame) {
  WebSocketMessage message;
  message.opcode = frame.opcode;
  message.size = frame.length;
  message.wireBytes = frame.wireBytes;
  message.fragments = 1;
  if (frame.opcode == 8 && frame.payload.size() >= 2) {
    message.closeCode = (std::int64_t{frame.payload[0]} << 8) | frame.payload[1];
    message.closeReason = utf8Repaired(std::span(frame.payload).subspan(2));
  }
  message.payload = std::move(frame.payload);
  return message;
}

}  // namespace corvane
