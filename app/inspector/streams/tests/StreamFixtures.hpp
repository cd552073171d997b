#pragma once
// Sessions and frames for the stream views' tests, written out as the capture records them.

#include <QLocale>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/shared/inspector/InspectorSession.hpp"

namespace corvane::streamtest {

// The counts the tests read are grouped as in English.
inline const bool englishLocale = [] {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  return true;
}();

inline std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

inline StreamFrame frame(std::int64_t index, FrameDirection direction, FrameKind kind, std::string_view payload = {}) {
  StreamFrame f;
  f.id = Uuid::random();
  f.index = index;
  f.offset = 0.25 * static_cast<double>(index);
  f.direction = direction;
  f.kind = std::move(kind);
  f.payload = bytes(payload);
  f.size = static_cast<std::int64_t>(f.payload.size());
  return f;
}

inline InspectorSession stream(SessionProtocol proto, std::vector<StreamFrame> frames,
                               SessionPhase phase = SessionPhase::open) {
  InspectorSession s;
  s.id = Uuid::random();
  s.sequence = 1;
  s.proto = proto;
  s.phase = phase;
  s.app.path = "/usr/bin/node";
  s.remote = {"203.0.113.7", 443, std::string("api.example.com")};
  s.scheme = "https";
  s.request = HTTPRequestRecord{"GET", "/v1/stream", "HTTP/1.1", {}, {}};
  for (StreamFrame& f : frames) f.sessionID = s.id;
  s.frameCount = static_cast<std::int64_t>(frames.size());
  s.frames = std::move(frames);
  return s;
}

// A chat over a WebSocket: a text each way, binary data, a ping and the close.
inline InspectorSession webSocketChat() {
  StreamFrame close = frame(4, FrameDirection::received, FrameKind::webSocketControl(8));
  close.closeCode = 1000;
  return stream(SessionProtocol::webSocket,
                {frame(0, FrameDirection::sent, FrameKind::webSocketText(), R"({"op":"subscribe"})"),
                 frame(1, FrameDirection::received, FrameKind::webSocketText(), "welcome"),
                 frame(2, FrameDirection::received, FrameKind::webSocketBinary(), std::string("\x01\x02\x03", 3)),
                 frame(3, FrameDirection::sent, FrameKind::webSocketControl(9)), std::move(close)},
                SessionPhase::complete);
}

// An AI model's answer as server-sent events in Anthropic's form.
inline InspectorSession anthropicAnswer(const std::vector<std::string>& pieces) {
  std::vector<StreamFrame> frames;
  frames.push_back(
      frame(0, FrameDirection::received, FrameKind::sseEvent("message_start"), R"({"type":"message_start"})"));
  for (const std::string& piece : pieces) {
    frames.push_back(frame(
        static_cast<std::int64_t>(frames.size()), FrameDirection::received, FrameKind::sseEvent("content_block_delta"),
        R"({"type":"content_block_delta","delta":{"type":"text_delta","text":")" + piece + R"("}})"));
  }
  return stream(SessionProtocol::serverSentEvents, std::move(frames));
}

}  // namespace corvane::streamtest
