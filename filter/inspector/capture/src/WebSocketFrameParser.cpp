#include "corvane/filter/inspector/capture/WebSocketFrameParser.hpp"

#include <algorithm>

namespace corvane {

WebSocketFrameParser::WebSocketFrameParser(std::int64_t payloadLimit)
    : payloadLimit_(payloadLimit < 1 ? 0 : static_cast<std::size_t>(payloadLimit)) {}

void WebSocketFrameParser::stop(std::string text) {
  failure_ = std::move(text);
  state_ = State::failed;
  headerSize_ = 0;
  current_.reset();
}

std::vector<WebSocketFrame> WebSocketFrameParser::feed(std::span<const std::uint8_t> chunk) {
  std::vector<WebSocketFrame> out;
  std::size_t at = 0;
  while (at < chunk.size()) {
    if (state_ == State::failed) break;
    if (state_ == State::header) {
      header_[headerSize_++] = chunk[at++];
      readHeader(out);
      continue;
    }
    const std::size_t left = chunk.size() - at;
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, left));
    appendPayload(chunk.subspan(at, take));
    at += take;
    remaining_ -= take;
    if (remaining_ == 0) {
      out.push_back(std::move(*current_));
      current_.reset();
      state_ = State::header;
    }
  }
  return out;
}

void WebSocketFrameParser::readHeader(std::vector<WebSocketFrame>& out) {
  if (headerSize_ < 2) return;
  const std::uint8_t form = header_[1] & 0x7F;
  const bool masked = (header_[1] & 0x80) != 0;
  const std::size_t lengthBytes = form == 126 ? 2 : form == 127 ? 8 : 0;
  const std::size_t total = 2 + lengthBytes + (masked ? 4 : 0);
  if (headerSize_ < total) return;

  std::uint64_t length = form;
  if (lengthBytes == 8 && (header_[2] & 0x80) != 0) return stop("frame length over 2^63");
  if (lengthBytes > 0) {
    length = 0;
    for (std::size_t i = 0; i < lengthBytes; ++i) length = (length << 8) | header_[2 + i];
  }
  if (length > maxFrameLength) {
    return stop("frame length " + std::to_string(length) + " over the " + std::to_string(maxFrameLength) + " byte cap");
  }
  const bool fin = (header_[0] & 0x80) != 0;
  const std::uint8_t opcode = header_[0] & 0x0F;
  if (opcode >= 8 && (!fin || length > 125)) {
    return stop(std::string("control frame with ") + (fin ? "a long" : "a fragmented") + " payload");
  }
  if ((opcode >= 3 && opcode <= 7) || opcode >= 11) return stop("reserved opcode " + std::to_string(opcode));

  hasMask_ = masked;
  if (masked) std::copy_n(header_.begin() + static_cast<std::ptrdiff_t>(2 + lengthBytes), 4, mask_.begin());
  maskOffset_ = 0;
  WebSocketFrame frame;
  frame.fin = fin;
  frame.rsv1 = (header_[0] & 0x40) != 0;
  frame.opcode = opcode;
  frame.masked = masked;
  frame.length = length;
  frame.wireBytes = total + length;
  headerSize_ = 0;
  if (length > 0) {
    frame.payload.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(length, payloadLimit_)));
    current_ = std::move(frame);
    remaining_ = length;
    state_ = State::payload;
  } else {
    out.push_back(std::move(frame));
  }
}

void WebSocketFrameParser::appendPayload(std::span<const std::uint8_t> run) {
  std::vector<std::uint8_t>& payload = current_->payload;
  const std::size_t room = payloadLimit_ - std::min(payload.size(), payloadLimit_);
  const std::size_t take = std::min(room, run.size());
  if (take > 0) {
    const std::size_t start = payload.size();
    payload.insert(payload.end(), run.begin(), run.begin() + static_cast<std::ptrdiff_t>(take));
    if (hasMask_) {
      // The key turned to this run's starting position, so the loop indexes it with i & 3.
      std::uint8_t key[4];
      for (std::size_t k = 0; k < 4; ++k) key[k] = mask_[(maskOffset_ + k) % 4];
      std::uint8_t* bytes = payload.data() + start;
      for (std::size_t i = 0; i < take; ++i) bytes[i] ^= key[i & 3];
    }
  }
  maskOffset_ += run.size();
}

}  // namespace corvane
