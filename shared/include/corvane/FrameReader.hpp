#pragma once
// Frames on a byte stream: each is a 4-byte big-endian length followed by that many bytes of
// JSON text. FrameReader takes the stream in whatever chunks the socket gives and hands back
// whole frames.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "corvane/Frame.hpp"
#include "corvane/platform/Json.hpp"

namespace corvane {

inline constexpr std::size_t frameLengthPrefixBytes = 4;

std::array<std::uint8_t, frameLengthPrefixBytes> encodeLengthPrefix(std::uint32_t length);
std::uint32_t decodeLengthPrefix(std::span<const std::uint8_t, frameLengthPrefixBytes> prefix);

// The text with its length in front; fails for a text longer than maxFrameBytes.
json::Result<std::string> lengthPrefixed(std::string_view text);

// A frame as the bytes to send.
json::Result<std::string> frameBytes(const Frame& frame);

class FrameReader {
 public:
  // `limit` is the largest frame text accepted; tests pass a small one.
  explicit FrameReader(std::size_t limit = maxFrameBytes);

  // Adds bytes from the stream; ignored once the reader has failed.
  void append(std::string_view bytes);
  void append(std::span<const std::uint8_t> bytes);

  // The next whole frame's text; nothing until its last byte has arrived. A length over the
  // limit is reported once, as soon as its prefix is complete, and fails the reader for good:
  // the stream cannot be followed past a frame it will not hold.
  std::optional<json::Result<std::string>> nextText();

  // The next whole frame decoded. A frame whose text is not a frame is reported as an error and
  // skipped; the frames after it still arrive (whether to go on is the caller's choice).
  std::optional<json::Result<Frame>> next();

  bool failed() const { return failed_; }
  // Bytes received and not yet handed out.
  std::size_t buffered() const { return buffer_.size() - head_; }

 private:
  void compact();

  std::size_t limit_;
  std::string buffer_;
  std::size_t head_ = 0;  // start of the first byte not yet handed out
  bool failed_ = false;
};

}  // namespace corvane
