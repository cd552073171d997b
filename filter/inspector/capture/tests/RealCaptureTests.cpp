// A real WebSocket conversation of python3-websockets (client and server through a relaying
// socket), with and without permessage-deflate and with and without context takeover, through
// the capture whole, byte by byte and in uneven chunks: every message comes out as it was sent.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "corvane/filter/inspector/capture/StreamCaptures.hpp"

namespace corvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes recorded(const std::string& name) {
  std::ifstream in(std::string(CORVANE_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The header lines of a recorded HTTP answer.
std::vector<HTTPHeader> answerHeaders(const std::string& name) {
  const Bytes raw = recorded(name);
  const std::string text(raw.begin(), raw.end());
  std::vector<HTTPHeader> headers;
  std::size_t at = text.find("\r\n") + 2;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == at || end == std::string::npos) break;
    const std::string line = text.substr(at, end - at);
    const std::size_t colon = line.find(':');
    headers.push_back({line.substr(0, colon), line.substr(colon + 2)});
    at = end + 2;
  }
  return headers;
}

struct Conversation {
  std::vector<StreamFrame> sent;
  std::vector<StreamFrame> received;
  std::optional<std::string> note;
};

Conversation run(const std::string& mode, std::size_t chunk) {
  InspectorSession session;
  session.id = Uuid::random();
  WebSocketCapture capture(session.id, answerHeaders("ws-" + mode + ".answer.http"));
  const Bytes client = recorded("ws-" + mode + ".client.bin");
  const Bytes server = recorded("ws-" + mode + ".server.bin");
  // The two directions interleaved chunk by chunk, as a relay sees them.
  for (std::size_t at = 0; at < std::max(client.size(), server.size()); at += chunk) {
    if (at < client.size()) {
      capture.ingest(std::span(client).subspan(at, std::min(chunk, client.size() - at)), FrameDirection::sent, session,
                     Date{});
    }
    if (at < server.size()) {
      capture.ingest(std::span(server).subspan(at, std::min(chunk, server.size() - at)), FrameDirection::received,
                     session, Date{});
    }
  }
  EXPECT_EQ(session.bytesSent, static_cast<std::int64_t>(client.size()));
  EXPECT_EQ(session.bytesReceived, static_cast<std::int64_t>(server.size()));
  Conversation out;
  for (const StreamFrame& frame : session.frames.value_or(std::vector<StreamFrame>{})) {
    (frame.direction == FrameDirection::sent ? out.sent : out.received).push_back(frame);
  }
  out.note = session.streamNote;
  return out;
}

std::string text(const StreamFrame& frame) { return std::string(frame.payload.begin(), frame.payload.end()); }

std::string update(int seq) {
  return "{\"type\":\"update\",\"seq\":" + std::to_string(seq) + ",\"text\":\"hello hello hello hello\"}";
}

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

TEST(WebSocketRealCapture, EveryMessageAsSent) {
  Bytes binary;
  for (int round = 0; round < 4; ++round) {
    for (int b = 0; b < 256; ++b) binary.push_back(static_cast<std::uint8_t>(b));
  }
  const Bytes reversed(binary.rbegin(), binary.rend());
  const struct {
    const char* mode;
    std::optional<bool> inflated;
    std::optional<std::string> note;
  } modes[] = {
      {"takeover", true, "permessage-deflate, messages inflated"},
      {"fresh", true, "permessage-deflate without context takeover, messages inflated"},
      {"plain", std::nullopt, std::nullopt},
  };
  for (const auto& m : modes) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{100}, std::size_t{100000}}) {
      const Conversation r = run(m.mode, chunk);
      const std::string where = std::string(m.mode) + " in chunks of " + std::to_string(chunk);
      // The client answers the server's close with its own.
      ASSERT_EQ(r.sent.size(), 7u) << where;
      ASSERT_EQ(r.received.size(), 6u) << where;
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r.sent[i].kind, FrameKind::webSocketText()) << where;
        EXPECT_EQ(text(r.sent[i]), update(i)) << where;
        EXPECT_EQ(r.sent[i].inflated, m.inflated) << where;
        EXPECT_EQ(text(r.received[i]), upper(update(i))) << where;
        EXPECT_EQ(r.received[i].size, static_cast<std::int64_t>(update(i).size())) << where;
      }
      EXPECT_EQ(r.sent[3].kind, FrameKind::webSocketBinary()) << where;
      EXPECT_EQ(r.sent[3].payload, binary) << where;
      EXPECT_EQ(r.received[3].payload, reversed) << where;
      EXPECT_EQ(r.sent[4].kind, FrameKind::webSocketControl(9)) << where;
      EXPECT_EQ(text(r.sent[4]), "are you there") << where;
      EXPECT_EQ(r.received[4].kind, FrameKind::webSocketControl(10)) << where;
      EXPECT_EQ(text(r.sent[5]), "close") << where;
      EXPECT_EQ(r.received[5].kind, FrameKind::webSocketControl(8)) << where;
      EXPECT_EQ(r.received[5].closeCode, 1000) << where;
      EXPECT_EQ(r.received[5].closeReason, "bye") << where;
      EXPECT_EQ(r.sent[6].kind, FrameKind::webSocketControl(8)) << where;
      EXPECT_EQ(r.sent[6].closeCode, 1000) << where;
      EXPECT_EQ(r.note, m.note) << where;
    }
  }
}

}  // namespace
}  // namespace corvane
