// What the stream views compute, by tables: frame facts and payloads, the frame filter, the list's
// note and empty states, the joined text's title, and the Streams tab's rows, title and status.

#include "corvane/app/inspector/streams/StreamTexts.hpp"

#include <gtest/gtest.h>

#include "StreamFixtures.hpp"

namespace corvane {
namespace {

using namespace streamtest;

std::size_t lineCount(const std::string& text) {
  return text.empty() ? 0 : static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

TEST(StreamFrameDetail, FactsInTheirOrder) {
  struct Case {
    const char* what;
    StreamFrame frame;
    std::string facts;
  };
  StreamFrame cut = frame(0, FrameDirection::received, FrameKind::webSocketText(), std::string(4096, 'a'));
  cut.size = 10000;
  StreamFrame event = frame(6, FrameDirection::received, FrameKind::sseEvent("update"), "x");
  event.eventID = "42";
  event.retry = 3000;
  StreamFrame joined = frame(2, FrameDirection::sent, FrameKind::webSocketText(), "hi");
  joined.fragments = 3;
  joined.inflated = true;
  StreamFrame close = frame(9, FrameDirection::received, FrameKind::webSocketControl(8));
  close.closeCode = 1000;
  StreamFrame packed = frame(1, FrameDirection::received, FrameKind::webSocketText(), "\x78\x9c");
  packed.inflated = false;
  const std::vector<Case> cases{
      {"a kept start", cut, "#1 \u00b7 9.8 KB \u00b7 first 4.0 KB kept"},
      {"event id and retry", event, "#7 \u00b7 1 B \u00b7 id 42 \u00b7 retry 3000 ms"},
      {"fragments and inflated", joined, "#3 \u00b7 2 B \u00b7 3 fragments \u00b7 inflated"},
      {"close code", close, "#10 \u00b7 0 B \u00b7 close code 1000"},
      {"not inflated", packed, "#2 \u00b7 2 B \u00b7 compressed, not inflated"},
  };
  for (const Case& c : cases) EXPECT_EQ(streamFrameDetail(c.frame).facts, c.facts) << c.what;
}

TEST(StreamFrameDetail, PayloadAsJsonTextEmptyOrHex) {
  struct Case {
    const char* what;
    StreamFrame frame;
    std::string payload;
    bool secondary;
    bool json;
  };
  StreamFrame close = frame(0, FrameDirection::received, FrameKind::webSocketControl(8));
  close.closeCode = 1000;
  StreamFrame packed = frame(0, FrameDirection::received, FrameKind::webSocketText(), "\x78\x9c");
  packed.inflated = false;
  const std::vector<Case> cases{
      {"JSON laid out", frame(0, FrameDirection::received, FrameKind::sseEvent("m"), R"({"a":[1]})"),
       "{\n  \"a\": [\n    1\n  ]\n}", false, true},
      {"a bare number is JSON too", frame(0, FrameDirection::received, FrameKind::webSocketText(), "42"), "42", false,
       true},
      {"plain text", frame(0, FrameDirection::received, FrameKind::webSocketText(), "hello there"), "hello there",
       false, false},
      {"a close without reason", close, "(empty)", false, false},
      {"a ping without payload", frame(0, FrameDirection::sent, FrameKind::webSocketControl(9)), "(empty)", true,
       false},
      {"binary", frame(0, FrameDirection::received, FrameKind::webSocketBinary(), "AB\x01"),
       "00000000  41 42 01" + std::string(40, ' ') + "  AB.", false, false},
      {"compressed bytes", packed, "00000000  78 9c" + std::string(43, ' ') + "  x.", false, false},
  };
  for (const Case& c : cases) {
    const StreamFrameDetailText detail = streamFrameDetail(c.frame);
    EXPECT_EQ(detail.payload, c.payload) << c.what;
    EXPECT_EQ(detail.payloadSecondary, c.secondary) << c.what;
    EXPECT_EQ(detail.payloadJson, c.json) << c.what;
  }
  const StreamFrame big = frame(0, FrameDirection::received, FrameKind::webSocketBinary(), std::string(5000, '\x07'));
  EXPECT_EQ(lineCount(streamFrameDetail(big).payload), 256u) << "only the first 4096 bytes are dumped";
}

TEST(StreamFrameFilter, DirectionThenTrimmedCaseFoldedSubstringOfKindOrPreview) {
  const InspectorSession chat = webSocketChat();
  const auto shown = [&](StreamDirectionFilter direction, std::string_view filter) {
    std::vector<std::int64_t> out;
    for (const StreamFrame* f : visibleStreamFrames(chat, direction, filter)) out.push_back(f->index);
    return out;
  };
  using D = StreamDirectionFilter;
  EXPECT_EQ(shown(D::all, ""), (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(shown(D::all, "   \t"), (std::vector<std::int64_t>{0, 1, 2, 3, 4})) << "blanks only";
  EXPECT_EQ(shown(D::sent, ""), (std::vector<std::int64_t>{0, 3}));
  EXPECT_EQ(shown(D::received, ""), (std::vector<std::int64_t>{1, 2, 4}));
  EXPECT_EQ(shown(D::all, "  Ping "), (std::vector<std::int64_t>{3})) << "the kind text";
  EXPECT_EQ(shown(D::all, "CLOSE 1000"), (std::vector<std::int64_t>{4}));
  EXPECT_EQ(shown(D::all, "subscribe"), (std::vector<std::int64_t>{0})) << "the preview";
  EXPECT_EQ(shown(D::all, "01 02 03"), (std::vector<std::int64_t>{2})) << "a binary frame's hex bytes";
  EXPECT_EQ(shown(D::received, "subscribe"), std::vector<std::int64_t>{}) << "direction first";
  EXPECT_EQ(streamFilterNeedle(" \tA b\n"), "a b\n") << "line breaks are not trimmed";

  InspectorSession unloaded = chat;
  unloaded.frames.reset();
  EXPECT_TRUE(visibleStreamFrames(unloaded, D::all, "").empty());
}

TEST(StreamFrameList, NoteAndContentStates) {
  InspectorSession s = webSocketChat();
  EXPECT_EQ(streamFrameListNote(s), std::nullopt);
  s.droppedFrames = 0;
  EXPECT_EQ(streamFrameListNote(s), std::nullopt);
  s.droppedFrames = 1200;
  EXPECT_EQ(streamFrameListNote(s), "1,200 earlier frames were dropped to keep memory bounded");
  s.streamNote = "permessage-deflate";
  EXPECT_EQ(streamFrameListNote(s),
            "1,200 earlier frames were dropped to keep memory bounded \u00b7 permessage-deflate");
  s.droppedFrames.reset();
  EXPECT_EQ(streamFrameListNote(s), "permessage-deflate");

  struct Case {
    const char* what;
    bool framesLoaded;
    std::int64_t frameCount;
    SessionPhase phase;
    bool loading;
    std::size_t visible;
    StreamListState state;
  };
  using C = StreamListContent;
  const std::vector<Case> cases{
      {"not loaded, fetching", false, 3, SessionPhase::open, true, 0, {C::spinner, ""}},
      {"not loaded", false, 3, SessionPhase::open, false, 0, {C::message, "Frames are loading."}},
      {"rows", true, 3, SessionPhase::open, true, 2, {C::rows, ""}},
      {"all filtered out", true, 3, SessionPhase::complete, false, 0, {C::message, "No frames match."}},
      {"none kept of some", true, 5, SessionPhase::open, false, 0, {C::message, "No frames match."}},
      {"open, none yet", true, 0, SessionPhase::open, false, 0, {C::message, "Waiting for the first frame"}},
      {"complete, none", true, 0, SessionPhase::complete, false, 0, {C::message, "No frames."}},
      {"failed, none", true, 0, SessionPhase::failed, false, 0, {C::message, "No frames."}},
  };
  for (const Case& c : cases) {
    InspectorSession session = stream(SessionProtocol::serverSentEvents, {}, c.phase);
    if (!c.framesLoaded) session.frames.reset();
    session.frameCount = c.frameCount;
    EXPECT_EQ(streamFrameListState(session, c.loading, c.visible), c.state) << c.what;
  }
  EXPECT_EQ(streamFilterPlaceholder(SessionProtocol::webSocket), "text in frames or ping, close");
  EXPECT_EQ(streamFilterPlaceholder(SessionProtocol::serverSentEvents), "event name or data");
  for (const auto proto : {SessionProtocol::serverSentEvents, SessionProtocol::grpc, SessionProtocol::http1}) {
    EXPECT_EQ(streamKindChipText(proto), "SSE");
  }
  EXPECT_EQ(streamKindChipText(SessionProtocol::webSocket), "WEBSOCKET");
}

TEST(StreamAssembled, TitleByDialectAndDroppedSentence) {
  struct Case {
    AIStreamFormat format;
    std::int64_t count;
    std::string title;
  };
  const std::vector<Case> cases{
      {AIStreamFormat::plain, 3, "Data of 3 events, one per line"},
      {AIStreamFormat::plain, 0, "Data of 0 events, one per line"},
      {AIStreamFormat::anthropic, 1200, "Joined 1,200 Anthropic text deltas"},
      {AIStreamFormat::openAI, 2, "Joined 2 OpenAI text deltas"},
      {AIStreamFormat::gemini, 5, "Joined 5 Gemini text deltas"},
      {AIStreamFormat::textDelta, 4, "Joined 4 text deltas"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(streamAssembledTitle({"", c.format, c.count}), c.title) << text(c.format);
  }
  InspectorSession s = anthropicAnswer({"a"});
  EXPECT_EQ(streamAssembledDroppedText(s), std::nullopt);
  s.droppedFrames = 0;
  EXPECT_EQ(streamAssembledDroppedText(s), std::nullopt);
  s.droppedFrames = 2500;
  EXPECT_EQ(streamAssembledDroppedText(s), "2,500 earlier frames dropped, the start is missing");
}

TEST(StreamsTab, ListsDecryptedStreamsNewestFirst) {
  std::vector<InspectorSession> rows;
  const auto add = [&](SessionProtocol proto, SessionDisposition disposition) {
    InspectorSession s = stream(proto, {});
    s.sequence = static_cast<std::int64_t>(rows.size()) + 1;
    s.disposition = disposition;
    rows.push_back(std::move(s));
  };
  add(SessionProtocol::serverSentEvents, SessionDisposition::inspected());
  add(SessionProtocol::serverSentEvents, SessionDisposition::sealed({}));
  add(SessionProtocol::http1, SessionDisposition::inspected());
  add(SessionProtocol::webSocket, SessionDisposition::inspected());
  add(SessionProtocol::webSocket, SessionDisposition::denied());
  add(SessionProtocol::grpc, SessionDisposition::inspected());
  add(SessionProtocol::tcp, SessionDisposition::inspected());
  add(SessionProtocol::http2, SessionDisposition::inspected());
  std::vector<std::int64_t> listed;
  for (const InspectorSession* s : listedStreams(rows)) listed.push_back(s->sequence);
  EXPECT_EQ(listed, (std::vector<std::int64_t>{4, 1}));
}

TEST(StreamsTab, RowAndHeaderTexts) {
  InspectorSession ws = stream(SessionProtocol::webSocket, {});
  ws.frameCount = 1;
  ws.phase = SessionPhase::open;
  EXPECT_EQ(streamRowSummary(ws), "1 frames \u00b7 open") << "no singular";
  EXPECT_EQ(streamHeaderTitle(ws), "node, wss://api.example.com/v1/stream");
  EXPECT_EQ(streamAddressLine(ws), "api.example.com/v1/stream");
  ws.scheme = "http";
  ws.remote.port = 8080;
  EXPECT_EQ(streamHeaderTitle(ws), "node, ws://api.example.com:8080/v1/stream");

  InspectorSession sse = stream(SessionProtocol::serverSentEvents, {});
  sse.frameCount = 1234;
  sse.timing.completed = 1.5;
  sse.phase = SessionPhase::complete;
  EXPECT_EQ(streamRowSummary(sse), "1,234 events \u00b7 1.50 s");
  EXPECT_EQ(streamHeaderTitle(sse), "node, https://api.example.com/v1/stream");
  sse.timing.completed.reset();
  EXPECT_EQ(streamRowSummary(sse), "1,234 events \u00b7 ");
  sse.phase = SessionPhase::failed;
  EXPECT_EQ(streamRowSummary(sse), "1,234 events \u00b7 failed");
  sse.phase = SessionPhase::connecting;
  EXPECT_EQ(streamRowSummary(sse), "1,234 events \u00b7 open");

  InspectorSession bare = sse;
  bare.request.reset();
  bare.serverName.reset();
  EXPECT_EQ(streamHeaderTitle(bare), "node, api.example.com");
  bare.remote.hostname.reset();
  EXPECT_EQ(streamHeaderTitle(bare), "node, 203.0.113.7");
  bare.serverName = "sni.example.com";
  EXPECT_EQ(streamAddressLine(bare), "sni.example.com");
}

TEST(StreamsTab, DurationAndStatusLine) {
  struct Duration {
    double seconds;
    std::string text;
  };
  for (const Duration& d : std::vector<Duration>{{12.34, "12.3 s"},
                                                 {-3, "0.0 s"},
                                                 {59.96, "60.0 s"},
                                                 {60, "1 min 0 s"},
                                                 {75, "1 min 15 s"},
                                                 {252.9, "4 min 12 s"},
                                                 {3600, "1 h 0 min"},
                                                 {3725, "1 h 2 min"},
                                                 {7500, "2 h 5 min"}}) {
    EXPECT_EQ(streamDurationText(d.seconds), d.text) << d.seconds;
  }
  InspectorSession s = stream(SessionProtocol::webSocket, {});
  s.started = Date{1000};
  s.frameCount = 12;
  s.bytesSent = 1024;
  s.bytesReceived = 3500;
  EXPECT_EQ(streamHeaderStatusLine(s, Date{1075}),
            "Open 1 min 15 s \u00b7 12 frames \u00b7 up 1.0 KB \u00b7 down 3.4 KB");
  EXPECT_EQ(streamHeaderStatusLine(s, Date{1012.34}).substr(0, 12), "Open 12.3 s ");
  s.phase = SessionPhase::complete;
  s.timing.completed = 3725;
  s.proto = SessionProtocol::serverSentEvents;
  EXPECT_EQ(streamHeaderStatusLine(s, Date{9999}),
            "Closed after 1 h 2 min \u00b7 12 events \u00b7 up 1.0 KB \u00b7 down 3.4 KB");
  s.phase = SessionPhase::failed;
  s.timing.completed.reset();
  EXPECT_EQ(streamHeaderStatusLine(s, Date{9999}).substr(0, 18), "Failed after 0.0 s");
}

}  // namespace
}  // namespace corvane
