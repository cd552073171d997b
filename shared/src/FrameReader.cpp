#include "corvane/FrameReader.hpp"

#include <cstring>

namespace corvane {
namespace {

static_assert(maxFrameBytes <= UINT32_MAX, "a frame's length must fit its prefix");

json::Error tooLarge(std::size_t length) {
  return json::Error{"The message of " + std::to_string(length) +
                     " bytes is larger than a connection carries; the connection is closed."};
}

}  // namespace

std::array<std::uint8_t, frameLengthPrefixBytes> encodeLengthPrefix(std::uint32_t length) {
  return {static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
          static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
}

std::uint32_t decodeLengthPrefix(std::span<const std::uint8_t, frameLengthPrefixBytes> prefix) {
  return (std::uint32_t{prefix[0]} << 24) | (std::uint32_t{prefix[1]} << 16) | (std::uint32_t{prefix[2]} << 8) |
         std::uint32_t{prefix[3]};
}

json::Result<std::string> lengthPrefixed(std::string_view text) {
  if (text.size() > maxFrameBytes) return std::unexpected(tooLarge(text.size()));
  const auto prefix = encodeLengthPrefix(static_cast<std::uint32_t>(text.size()));
  std::string out;
  out.reserve(frameLengthPrefixBytes + text.size());
  out.append(reinterpret_cast<const char*>(prefix.data()), prefix.size());
  out.append(text);
  return out;
}

json::Result<std::string> frameBytes(const Frame& frame) {
  json::Result<std::string> text = encodeFrame(frame);
  if (!text) return std::unexpected(text.error());
  return lengthPrefixed(*text);
}

FrameReader::FrameReader(std::size_t limit) : limit_(limit < maxFrameBytes ? limit : maxFrameBytes) {}

void FrameReader::append(std::string_view bytes) {
  if (failed_) return;
  compact();
  buffer_.append(bytes);
}

void FrameReader::append(std::span<const std::uint8_t> bytes) {
  append(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<json::Result<std::string>> FrameReader::nextText() {
  if (failed_ || buffered() < frameLengthPrefixBytes) return std::nullopt;
  std::array<std::uint8_t, frameLengthPrefixBytes> prefix;
  std::memcpy(prefix.data(), buffer_.data() + head_, prefix.size());
  const std::size_t length = decodeLengthPrefix(prefix);
  if (length > limit_) {
    failed_ = true;
    buffer_.clear();
    buffer_.shrink_to_fit();
    head_ = 0;
    return std::unexpected(tooLarge(length));
  }
  if (buffered() - frameLengthPrefixBytes < length) return std::nullopt;
  std::string text = buffer_.substr(head_ + frameLengthPrefixBytes, length);
  head_ += frameLengthPrefixBytes + length;
  if (head_ == buffer_.size()) {
    buffer_.clear();
    head_ = 0;
  }
  return text;
}

std::optional<json::Result<Frame>> FrameReader::next() {
  std::optional<json::Result<std::string>> text = nextText();
  if (!text) return std::nullopt;
  if (!*text) return std::unexpected(text->error());
  return decodeFrame(**text);
}

// Drops the bytes already handed out once they are the larger part of the buffer, so the copy
// this costs is paid for by the frames consumed since the last one.
void FrameReader::compact() {
  if (head_ > 0 && head_ >= buffer_.size() / 2) {
    buffer_.erase(0, head_);
    head_ = 0;
  }
}

}  // namespace corvane
