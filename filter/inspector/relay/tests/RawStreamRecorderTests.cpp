// The raw port recorder: what it captures and counts, when it stops capturing (TLS), how far
// protocol detection looks, and the session it builds at each phase.

#include "corvane/filter/inspector/relay/RawStreamRecorder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A PostgreSQL 3.0 startup message's first bytes.
const Bytes postgresStartup = {0, 0, 0, 41, 0, 3, 0, 0, 'u', 's', 'e', 'r', 0, 'a', 0, 0};
const Bytes clientHello = {22, 3, 1, 0, 200, 1, 0, 0, 196, 3, 3};

InspectedConnection connection() {
  InspectedConnection info;
  info.id = Uuid::random();
  info.app.path = "/usr/bin/psql";
  info.app.signingIdentifier = "deb.postgresql-client.psql";
  info.pid = 4242;
  info.remote = RemoteEndpoint{"192.0.2.9", 5432, std::nullopt};
  info.opened = Date{800000000.0};
  return info;
}

TEST(RawStreamRecorder, ClientHelloShapes) {
  struct Case {
    Bytes chunk;
    bool hello;
  };
  const std::vector<Case> cases = {
      {clientHello, true},
      {{22, 3, 4, 0, 5, 1}, true},
      {{22, 3, 5, 0, 5, 1}, false},  // no TLS minor version of 5
      {{22, 3, 1, 0, 5, 2}, false},  // a ServerHello
      {{23, 3, 3, 0, 5, 1}, false},  // application data
      {{22, 3, 1, 0, 5}, false},     // too short to tell
      {{}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(looksLikeClientHello(c.chunk), c.hello) << ::testing::PrintToString(c.chunk);
}

TEST(RawStreamRecorder, CapturesBothDirectionsWithOffsetsAndDetectsTheProtocol) {
  RawStreamRecorder recorder(connection());
  const Date opened = recorder.connection.opened;
  recorder.recordSent(postgresStartup, opened + 0.25);
  EXPECT_EQ(recorder.capture.detected, RawProtocol::postgres);
  recorder.recordReceived(Bytes{'R', 0, 0, 0, 8, 0, 0, 0, 0}, opened + 0.5);
  EXPECT_EQ(recorder.bytesSent, 16);
  EXPECT_EQ(recorder.bytesReceived, 9);
  ASSERT_EQ(recorder.capture.frames.size(), 2u);
  EXPECT_EQ(recorder.capture.frames[0].direction, FrameDirection::sent);
  EXPECT_DOUBLE_EQ(recorder.capture.frames[0].offset, 0.25);
  EXPECT_EQ(recorder.capture.frames[1].direction, FrameDirection::received);
  EXPECT_DOUBLE_EQ(recorder.capture.frames[1].offset, 0.5);
}

TEST(RawStreamRecorder, DetectionStopsOnceMoreThanTheLimitIsCaptured) {
  RawStreamRecorder late(connection());
  const Date opened = late.connection.opened;
  late.recordReceived(Bytes(RawStreamRecorder::detectionLimit, 'x'), opened);
  EXPECT_FALSE(late.capture.detected);
  late.recordSent(postgresStartup, opened + 1);  // past the limit: never looked at
  EXPECT_FALSE(late.capture.detected);

  RawStreamRecorder atLimit(connection());
  atLimit.recordReceived(Bytes(RawStreamRecorder::detectionLimit - postgresStartup.size(), 'x'), opened);
  atLimit.recordSent(postgresStartup, opened + 1);  // exactly at the limit: still looked at
  EXPECT_EQ(atLimit.capture.detected, RawProtocol::postgres);

  // Once detected, later bytes never change it.
  atLimit.recordSent(text("*1\r\n$4\r\nPING\r\n"), opened + 2);
  EXPECT_EQ(atLimit.capture.detected, RawProtocol::postgres);
}

TEST(RawStreamRecorder, AClientHelloSealsTheSessionButBytesAreStillCounted) {
  RawStreamRecorder recorder(connection());
  const Date opened = recorder.connection.opened;
  recorder.recordSent(clientHello, opened + 0.1);
  recorder.recordReceived(Bytes(500, 0x16), opened + 0.2);
  recorder.recordSent(Bytes(300, 0x17), opened + 0.3);
  EXPECT_TRUE(recorder.sealed);
  EXPECT_TRUE(recorder.capture.frames.empty());
  const InspectorSession session = recorder.session(SessionPhase::complete, std::nullopt, opened + 1);
  EXPECT_EQ(session.disposition, SessionDisposition::sealed(PassThroughReason::of(PassThroughReason::Case::rawTLS)));
  EXPECT_EQ(session.bytesSent, static_cast<std::int64_t>(clientHello.size()) + 300);
  EXPECT_EQ(session.bytesReceived, 500);
  EXPECT_EQ(session.frameCount, 0);
}

TEST(RawStreamRecorder, SessionsOfEachPhase) {
  RawStreamRecorder recorder(connection());
  const Date opened = recorder.connection.opened;
  recorder.recordSent(text("*1\r\n$4\r\nPING\r\n"), opened + 0.2);

  const InspectorSession connecting = recorder.session(SessionPhase::open, std::nullopt, opened + 0.3);
  EXPECT_FALSE(connecting.timing.connected);
  EXPECT_FALSE(connecting.timing.completed) << "an open session has no completion time";

  recorder.connection.connected = opened + 0.05;
  const InspectorSession open = recorder.session(SessionPhase::open, std::nullopt, opened + 0.3);
  EXPECT_EQ(open.id, recorder.connection.id);
  EXPECT_EQ(open.connectionID, recorder.connection.id);
  EXPECT_EQ(open.sequence, 0);
  EXPECT_EQ(open.started, opened);
  EXPECT_EQ(open.app, recorder.connection.app);
  EXPECT_EQ(open.pid, 4242);
  EXPECT_EQ(open.remote, recorder.connection.remote);
  EXPECT_FALSE(open.serverName);
  EXPECT_EQ(open.proto, SessionProtocol::tcp);
  EXPECT_EQ(open.disposition, SessionDisposition::inspected());
  EXPECT_EQ(open.phase, SessionPhase::open);
  EXPECT_EQ(open.scheme, "tcp");
  EXPECT_NEAR(open.timing.connected.value_or(-1), 0.05, 1e-6);
  EXPECT_FALSE(open.timing.tlsEstablished);
  EXPECT_FALSE(open.timing.requestSent);
  EXPECT_FALSE(open.timing.firstResponseByte);
  EXPECT_FALSE(open.request);
  EXPECT_FALSE(open.response);
  EXPECT_FALSE(open.frames);
  EXPECT_FALSE(open.failure);
  EXPECT_TRUE(open.flags.empty());
  EXPECT_EQ(open.frameCount, 1);
  ASSERT_TRUE(open.raw);
  EXPECT_EQ(open.raw->detected, RawProtocol::redis);

  const InspectorSession failed = recorder.session(SessionPhase::failed, "upstream timed out", opened + 20);
  EXPECT_EQ(failed.phase, SessionPhase::failed);
  EXPECT_EQ(failed.failure, "upstream timed out");
  EXPECT_DOUBLE_EQ(failed.timing.completed.value_or(-1), 20);
}

}  // namespace
}  // namespace corvane
