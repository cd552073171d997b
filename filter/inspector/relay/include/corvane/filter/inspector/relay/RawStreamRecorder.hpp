#pragma once
// What a raw port's conversation looks like so far: both directions kept as a bounded capture,
// every byte counted, and the session the application is shown for it. A program that starts TLS
// is relayed sealed: from then on only its byte counts grow.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "corvane/filter/inspector/relay/InspectedConnection.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"
#include "corvane/shared/inspector/RawCapture.hpp"

namespace corvane {

// A TLS handshake record carrying a ClientHello: at least 6 bytes, 22, 3, a minor version below
// 5, and handshake type 1.
bool looksLikeClientHello(std::span<const std::uint8_t> chunk);

struct RawStreamRecorder {
  // Protocol detection looks only while both directions together hold at most this much.
  static constexpr std::int64_t detectionLimit = 4096;

  InspectedConnection connection;
  RawCapture capture;
  bool sealed = false;
  // Every byte of each direction, captured or not.
  std::int64_t bytesSent = 0;
  std::int64_t bytesReceived = 0;

  explicit RawStreamRecorder(InspectedConnection connection) : connection(std::move(connection)) {}

  void recordSent(std::span<const std::uint8_t> chunk, Date at);
  void recordReceived(std::span<const std::uint8_t> chunk, Date at);

  // The raw session as of `at`; `phase` is open, complete or failed.
  InspectorSession session(SessionPhase phase, std::optional<std::string> failure, Date at) const;

 private:
  void keep(std::span<const std::uint8_t> chunk, FrameDirection direction, Date at);
};

}  // namespace corvane
