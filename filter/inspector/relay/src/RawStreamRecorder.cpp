#include "corvane/filter/inspector/relay/RawStreamRecorder.hpp"

namespace corvane {

bool looksLikeClientHello(std::span<const std::uint8_t> chunk) {
  return chunk.size() >= 6 && chunk[0] == 22 && chunk[1] == 3 && chunk[2] < 5 && chunk[5] == 1;
}

void RawStreamRecorder::recordSent(std::span<const std::uint8_t> chunk, Date at) {
  bytesSent += static_cast<std::int64_t>(chunk.size());
  if (sealed) return;
  if (looksLikeClientHello(chunk)) {
    sealed = true;
    return;
  }
  keep(chunk, FrameDirection::sent, at);
}

void RawStreamRecorder::recordReceived(std::span<const std::uint8_t> chunk, Date at) {
  bytesReceived += static_cast<std::int64_t>(chunk.size());
  if (sealed) return;
  keep(chunk, FrameDirection::received, at);
}

void RawStreamRecorder::keep(std::span<const std::uint8_t> chunk, FrameDirection direction, Date at) {
  capture.append(chunk, direction, connection.id, at - connection.opened);
  if (!capture.detected && capture.capturedSent + capture.capturedReceived <= detectionLimit) {
    capture.detected =
        detectRawProtocol(capture.stream(FrameDirection::sent).data, capture.stream(FrameDirection::received).data);
  }
}

InspectorSession RawStreamRecorder::session(SessionPhase phase, std::optional<std::string> failure, Date at) const {
  InspectorSession session;
  session.id = connection.id;
  session.sequence = 0;
  session.started = connection.opened;
  session.app = connection.app;
  session.pid = connection.pid;
  session.remote = connection.remote;
  session.serverName = connection.serverName;
  session.proto = SessionProtocol::tcp;
  session.disposition = sealed ? SessionDisposition::sealed(PassThroughReason::of(PassThroughReason::Case::rawTLS))
                               : SessionDisposition::inspected();
  session.phase = phase;
  if (connection.connected) session.timing.connected = *connection.connected - connection.opened;
  if (connection.tlsEstablished) session.timing.tlsEstablished = *connection.tlsEstablished - connection.opened;
  if (phase != SessionPhase::open) session.timing.completed = at - connection.opened;
  session.bytesSent = bytesSent;
  session.bytesReceived = bytesReceived;
  session.frameCount = static_cast<std::int64_t>(capture.frames.size());
  session.connectionID = connection.id;
  session.failure = std::move(failure);
  session.scheme = "tcp";
  session.raw = capture;
  return session;
}

}  // namespace corvane
