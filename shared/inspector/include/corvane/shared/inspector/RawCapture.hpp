#pragma once
// Both directions of a raw port's TCP conversation as a bounded list of frames, and the guess of
// the well-known protocol it speaks.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "corvane/platform/Json.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/inspector/RawStream.hpp"
#include "corvane/shared/inspector/StreamFrame.hpp"

namespace corvane {

std::string_view text(RawProtocol protocol);
std::optional<RawProtocol> parseRawProtocol(std::string_view text);

// Looks only at the first 16 bytes of each direction (64 of the program's for Redis); never
// answers `unknown`.
std::optional<RawProtocol> detectRawProtocol(std::span<const std::uint8_t> sent,
                                             std::span<const std::uint8_t> received);

struct RawCapture {
  static constexpr std::int64_t directionLimit = 1'048'576;
  static constexpr std::size_t frameLimit = 10'000;
  static constexpr std::int64_t framePayloadLimit = 65'536;

  std::vector<StreamFrame> frames;
  std::int64_t capturedSent = 0;
  std::int64_t capturedReceived = 0;
  bool truncatedSent = false;
  bool truncatedReceived = false;
  std::optional<RawProtocol> detected;

  // Keeps what fits of one chunk as a new frame (a copy of at most 64 KiB); whether a frame was
  // added. Bytes past a budget only set the direction's truncated flag.
  bool append(std::span<const std::uint8_t> chunk, FrameDirection direction, const Uuid& sessionID, double offset);

  // The direction's payloads in frame order, up to and including the first cut frame.
  RawStream stream(FrameDirection direction) const;

  bool operator==(const RawCapture&) const = default;
};

}  // namespace corvane

template <>
struct corvane::json::Codec<corvane::RawCapture> {
  static Value write(const RawCapture& capture, DateForm form);
  static RawCapture read(const Reader& reader, DateForm form);
};
