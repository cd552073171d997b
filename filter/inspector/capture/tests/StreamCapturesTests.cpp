// The stream frame window and the WebSocket and server-sent-event captures that fill it: limits,
// numbering and eviction, the frames each message or event becomes, byte counts and the note.

#include <gtest/gtest.h>

#include "WebSocketTestSupport.hpp"
#include "corvane/filter/inspector/capture/StreamCaptures.hpp"

namespace corvane {
namespace {

using testing::Bytes;
using testing::bytesOf;
using testing::frame;

const Bytes key{1, 2, 3, 4};

StreamFrame frameWith(std::size_t payloadBytes) {
  StreamFrame f;
  f.id = Uuid::random();
  f.kind = FrameKind::webSocketBinary();
  f.payload.assign(payloadBytes, 0x61);
  f.size = static_cast<std::int64_t>(payloadBytes);
  return f;
}

InspectorSession sessionAt(Date started) {
  InspectorSession s;
  s.id = Uuid::random();
  s.started = started;
  return s;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(StreamFrameBuffer, CountLimitEvictsTheOldest) {
  StreamFrameBuffer buffer;
  InspectorSession session;
  for (int i = 0; i < 2000; ++i) buffer.append(frameWith(1));
  buffer.flush(session);
  EXPECT_EQ(session.droppedFrames, std::nullopt);
  EXPECT_EQ(session.frameCount, 2000);
  buffer.append(frameWith(1));
  buffer.flush(session);
  ASSERT_EQ(session.frames->size(), 2000u);
  EXPECT_EQ(session.frames->front().index, 1);
  EXPECT_EQ(session.frames->back().index, 2000);
  EXPECT_EQ(session.frameCount, 2001);
  EXPECT_EQ(session.droppedFrames, 1);
  // Thousands more keep the window, its numbering and its count.
  for (int i = 0; i < 5000; ++i) buffer.append(frameWith(1));
  buffer.flush(session);
  EXPECT_EQ(session.frames->size(), 2000u);
  EXPECT_EQ(session.frames->front().index, 5001);
  EXPECT_EQ(session.droppedFrames, 5001);
  EXPECT_EQ(buffer.bytes(), 2000 * (1 + 160));
}

TEST(StreamFrameBuffer, ByteLimitAndPayloadCut) {
  StreamFrameBuffer buffer;
  StreamFrame huge = frameWith(100000);
  huge.size = 100000;
  buffer.append(huge);
  InspectorSession session;
  buffer.flush(session);
  EXPECT_EQ(session.frames->at(0).payload.size(), 16384u);
  EXPECT_EQ(session.frames->at(0).size, 100000);

  StreamFrameBuffer full;
  for (int i = 0; i < 126; ++i) full.append(frameWith(16384));
  EXPECT_EQ(full.bytes(), 126 * 16544);
  EXPECT_EQ(full.dropped(), 0);
  full.append(frameWith(16384));
  EXPECT_EQ(full.dropped(), 1);
  EXPECT_EQ(full.kept(), 126u);

  // One frame is always kept, however large its counted bytes.
  StreamFrameBuffer single;
  StreamFrame named = frameWith(16384);
  named.kind = FrameKind::sseEvent(std::string(3000000, 'n'));
  single.append(named);
  EXPECT_EQ(single.kept(), 1u);
  single.append(frameWith(1));
  EXPECT_EQ(single.kept(), 1u);
  EXPECT_EQ(single.dropped(), 1);
}

TEST(WebSocketCapture, MessagesBecomeFrames) {
  InspectorSession session = sessionAt(Date{1000});
  WebSocketCapture capture(session.id, {});
  EXPECT_EQ(capture.streamNote(), std::nullopt);

  const Bytes fourFragments = concat({frame(0x01, bytesOf("a"), key), frame(0x00, bytesOf("b"), key),
                                      frame(0x00, bytesOf("c"), key), frame(0x80, bytesOf("d"), key)});
  // Half of the message completes nothing but still counts its bytes.
  EXPECT_FALSE(capture.ingest(std::span(fourFragments).first(10), FrameDirection::sent, session, Date{1001}));
  EXPECT_EQ(session.bytesSent, 10);
  EXPECT_FALSE(session.frames);
  EXPECT_TRUE(capture.ingest(std::span(fourFragments).subspan(10), FrameDirection::sent, session, Date{1002.5}));
  EXPECT_EQ(session.bytesSent, static_cast<std::int64_t>(fourFragments.size()));

  const Bytes serverSide = concat({frame(0x81, bytesOf("hi")), frame(0x89, bytesOf("p")), frame(0x8A, {}),
                                   frame(0x88, concat({{0x03, 0xE8}, bytesOf("bye")}))});
  EXPECT_TRUE(capture.ingest(serverSide, FrameDirection::received, session, Date{1003}));
  EXPECT_EQ(session.bytesReceived, static_cast<std::int64_t>(serverSide.size()));
  EXPECT_TRUE(capture.closeSeen());

  ASSERT_TRUE(session.frames);
  const auto& frames = *session.frames;
  ASSERT_EQ(frames.size(), 5u);
  EXPECT_EQ(frames[0].payload, bytesOf("abcd"));
  EXPECT_EQ(frames[0].fragments, 4);
  EXPECT_EQ(frames[0].offset, 2.5);
  EXPECT_EQ(frames[0].direction, FrameDirection::sent);
  EXPECT_EQ(frames[0].kind, FrameKind::webSocketText());
  EXPECT_EQ(frames[1].fragments, std::nullopt);
  EXPECT_EQ(frames[1].direction, FrameDirection::received);
  EXPECT_EQ(frames[2].kind, FrameKind::webSocketControl(9));
  EXPECT_EQ(frames[3].kind, FrameKind::webSocketControl(10));
  EXPECT_EQ(frames[4].kind, FrameKind::webSocketControl(8));
  EXPECT_EQ(frames[4].closeCode, 1000);
  EXPECT_EQ(frames[4].closeReason, "bye");
  EXPECT_EQ(frames[4].inflated, std::nullopt);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].index, static_cast<std::int64_t>(i));
    EXPECT_EQ(frames[i].sessionID, session.id);
    EXPECT_EQ(frames[i].eventID, std::nullopt);
  }
  EXPECT_NE(frames[0].id, frames[1].id);
  EXPECT_EQ(session.frameCount, 5);
}

TEST(WebSocketCapture, NoteSaysWhatHappened) {
  const std::vector<HTTPHeader> answer{{"Sec-WebSocket-Extensions", "permessage-deflate; client_no_context_takeover"}};
  InspectorSession session = sessionAt(Date{0});
  WebSocketCapture capture(session.id, answer);
  EXPECT_EQ(capture.streamNote(), "permessage-deflate without context takeover, messages inflated");
  session.streamNote = capture.streamNote();

  // A compressed message from the server, then a reserved opcode that stops the server's parser.
  const Bytes hello{0xc1, 0x07, 0xf2, 0x48, 0xcd, 0xc9, 0xc9, 0x07, 0x00};
  EXPECT_TRUE(capture.ingest(hello, FrameDirection::received, session, Date{1}));
  EXPECT_EQ(session.frames->back().payload, bytesOf("Hello"));
  EXPECT_EQ(session.frames->back().inflated, true);
  EXPECT_TRUE(capture.ingest(Bytes{0x83, 0x00}, FrameDirection::received, session, Date{2}));
  EXPECT_EQ(session.streamNote,
            "permessage-deflate without context takeover, messages inflated; frame parsing stopped: reserved opcode 3");
  // Nothing new: no change to record.
  EXPECT_FALSE(capture.ingest(bytesOf("ignored"), FrameDirection::received, session, Date{3}));

  // The server keeps its context: garbage breaks it, and the note says so.
  InspectorSession other = sessionAt(Date{0});
  WebSocketCapture broken(other.id, std::vector<HTTPHeader>{{"sec-websocket-extensions", "permessage-deflate"}});
  EXPECT_TRUE(broken.ingest(frame(0xC1, Bytes{0xff, 0xff, 0xff}), FrameDirection::received, other, Date{1}));
  EXPECT_EQ(other.frames->back().inflated, false);
  EXPECT_EQ(other.streamNote,
            "permessage-deflate, messages inflated; some messages could not be inflated and are shown compressed");

  // Without deflate, a stopped client parser is the whole note.
  InspectorSession plain = sessionAt(Date{0});
  WebSocketCapture stopped(plain.id, {});
  EXPECT_TRUE(stopped.ingest(Bytes{0x09, 0x00}, FrameDirection::sent, plain, Date{1}));
  EXPECT_EQ(plain.streamNote, "frame parsing stopped: control frame with a fragmented payload");
}

TEST(SSECapture, EventsBecomeFrames) {
  InspectorSession session = sessionAt(Date{50});
  SSECapture capture(session.id);
  EXPECT_FALSE(capture.ingest(bytesOf("data: par"), session, Date{51}));
  EXPECT_EQ(capture.parser().pendingBytes(), 9u);
  EXPECT_TRUE(capture.ingest(bytesOf("tial\nid: 7\nretry: 10\n\nevent: done\ndata: x\n\n"), session, Date{52.25}));
  EXPECT_EQ(session.bytesReceived, 0) << "the owner counts the bytes";
  ASSERT_EQ(session.frames->size(), 2u);
  const auto& first = (*session.frames)[0];
  const auto& second = (*session.frames)[1];
  EXPECT_EQ(first.kind, FrameKind::sseEvent("message"));
  EXPECT_EQ(first.payload, bytesOf("partial"));
  EXPECT_EQ(first.size, 7);
  EXPECT_EQ(first.eventID, "7");
  EXPECT_EQ(first.retry, 10);
  EXPECT_EQ(first.direction, FrameDirection::received);
  EXPECT_EQ(first.inflated, std::nullopt);
  EXPECT_EQ(first.fragments, std::nullopt);
  EXPECT_EQ(second.kind, FrameKind::sseEvent("done"));
  EXPECT_EQ(first.offset, 2.25);
  EXPECT_EQ(second.offset, 2.25);
  EXPECT_EQ(first.index, 0);
  EXPECT_EQ(second.index, 1);
  EXPECT_EQ(session.frameCount, 2);
  EXPECT_EQ(session.droppedFrames, std::nullopt);
}

}  // namespace
}  // namespace corvane
