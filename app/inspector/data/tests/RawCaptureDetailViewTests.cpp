// The raw capture detail: its header texts, its rows from the recorded captures, one hex block per
// captured chunk, the jump from a message to its bytes, the edge cases of an empty, cut or
// undecodable capture, a session changed while its rows compute, and the view that shows them.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "QtTestSupport.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/inspector/data/RawCaptureDetailScreens.hpp"
#include "corvane/app/inspector/data/RawCaptureDetailViewModel.hpp"
#include "corvane/app/kit/Tone.hpp"
#include "corvane/testsupport/EnvironmentGuard.hpp"

namespace corvane {
namespace {

int countNamed(QQuickItem* item, const QString& name) {
  int count = item->objectName() == name ? 1 : 0;
  for (QQuickItem* child : item->childItems()) count += countNamed(child, name);
  return count;
}

InspectorSession sessionOf(std::optional<RawCapture> capture, std::uint16_t port) {
  InspectorSession session;
  session.id = Uuid::random();
  session.remote = {"10.232.0.2", port, std::nullopt};
  session.raw = std::move(capture);
  return session;
}

InspectorSession recorded(const char* name, std::uint16_t port) {
  std::optional<RawCapture> capture = recordedRawCapture(QString::fromLatin1(name));
  EXPECT_TRUE(capture.has_value()) << name << " is not among the program's resources";
  return sessionOf(std::move(capture), port);
}

bool anyRowHolds(const std::vector<RawMessageRow>& rows, std::string_view text) {
  return std::ranges::any_of(rows, [&](const RawMessageRow& row) { return row.text.contains(text); });
}

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

StreamFrame chunk(FrameDirection direction, std::size_t kept, std::int64_t size = -1, double offset = 0) {
  StreamFrame frame;
  frame.direction = direction;
  frame.offset = offset;
  frame.payload.assign(kept, 'a');
  frame.size = size < 0 ? static_cast<std::int64_t>(kept) : size;
  return frame;
}

// A raw session of the given chunks, its counters as the capture keeps them.
InspectorSession chunks(std::vector<StreamFrame> frames, std::uint16_t port = 6379) {
  InspectorSession session = sessionOf(RawCapture{}, port);
  for (const StreamFrame& frame : frames) {
    (frame.direction == FrameDirection::sent ? session.raw->capturedSent : session.raw->capturedReceived) +=
        static_cast<std::int64_t>(frame.payload.size());
  }
  session.frameCount = static_cast<std::int64_t>(frames.size());
  session.raw->frames = std::move(frames);
  return session;
}

// A Redis session of `pairs` PINGs each answered by PONG, one frame each; `cut` leaves the last
// answer half sent. The same `id` stands for the same connection seen again as it went on.
InspectorSession pings(const Uuid& id, int pairs, bool cut = false) {
  InspectorSession session = sessionOf(RawCapture{}, 6379);
  session.id = id;
  for (int i = 0; i < pairs; ++i) {
    const std::string ping = "*1\r\n$4\r\nPING\r\n";
    const std::string pong = cut && i == pairs - 1 ? "+PO" : "+PONG\r\n";
    session.raw->append(std::span(reinterpret_cast<const std::uint8_t*>(ping.data()), ping.size()),
                        FrameDirection::sent, id, 0.01 * i);
    session.raw->append(std::span(reinterpret_cast<const std::uint8_t*>(pong.data()), pong.size()),
                        FrameDirection::received, id, 0.01 * i + 0.005);
  }
  session.raw->detected = RawProtocol::redis;
  return session;
}

// What a list model holds under `role`, row by row.
QStringList column(const QAbstractItemModel& model, QByteArrayView role) {
  const int key = model.roleNames().key(QByteArray(role.data(), role.size()), -1);
  QStringList out;
  for (int row = 0; row < model.rowCount(); ++row) out.append(model.data(model.index(row, 0), key).toString());
  return out;
}

// The hex view's texts as the view shows them: a header's text, a line's bytes.
QStringList hexTexts(const InspectorSession& session) {
  QStringList out;
  const std::span<const StreamFrame> frames = rawDetailFrames(session);
  for (const InspectorRawPorts::HexRow& row : InspectorRawPorts::hexRows(frames)) {
    const StreamFrame& frame = frames[static_cast<std::size_t>(row.frame)];
    out.append(QString::fromStdString(row.lineStart ? rawDetailHexLineText(frame, row) : rawDetailChunkText(frame)));
  }
  return out;
}

// Signals of one list model.
struct ModelSignals {
  explicit ModelSignals(QAbstractItemModel* model)
      : resets(model, &QAbstractItemModel::modelReset),
        inserted(model, &QAbstractItemModel::rowsInserted),
        removed(model, &QAbstractItemModel::rowsRemoved),
        changed(model, &QAbstractItemModel::dataChanged) {}
  void clear() {
    resets.clear();
    inserted.clear();
    removed.clear();
    changed.clear();
  }
  QSignalSpy resets;
  QSignalSpy inserted;
  QSignalSpy removed;
  QSignalSpy changed;
};

TEST(RawCaptureDetail, TheHeaderNamesTheConnectionAndItsDecoder) {
  const std::string none = "No decoder for this port; the bytes show as hex. Decoders: Redis, Postgres, MySQL, MQTT.";
  struct Case {
    const char* what;
    std::uint16_t port;
    bool capture;
    std::optional<RawProtocol> detected;
    std::string note;
    std::string title;
  };
  const std::vector<Case> cases{
      {"the port implies Redis", 6379, true, std::nullopt, "Decoder: Redis, picked from the port.",
       "redis-cli to Redis, cache.internal"},
      {"recognised on another port", 8080, true, RawProtocol::postgres,
       "Decoder: Postgres, recognised from the first bytes.", "redis-cli to Postgres, cache.internal"},
      {"recognised as nothing on Redis's port", 6379, true, RawProtocol::unknown, none,
       "redis-cli to TCP, cache.internal"},
      {"a port without a decoder", 7000, true, std::nullopt, none, "redis-cli to TCP, cache.internal"},
      {"no capture yet on MySQL's port", 3306, false, std::nullopt, "Decoder: MySQL, picked from the port.",
       "redis-cli to MySQL, cache.internal"},
      {"no capture on MQTT's port", 1883, false, std::nullopt, "Decoder: MQTT, picked from the port.",
       "redis-cli to MQTT, cache.internal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InspectorSession session = sessionOf(c.capture ? std::optional(RawCapture{}) : std::nullopt, c.port);
    if (session.raw) session.raw->detected = c.detected;
    session.app.path = "/usr/bin/redis-cli";
    session.serverName = "cache.internal";
    session.proto = SessionProtocol::tcp;
    const RawDetailHeader header = rawDetailHeader(session);
    EXPECT_EQ(header.badge, "TCP " + std::to_string(c.port));
    EXPECT_EQ(header.title, c.title);
    EXPECT_EQ(header.decoderNote, c.note);
    EXPECT_EQ(header.statusText, "open");
    EXPECT_TRUE(header.sealedLine.empty());
    EXPECT_TRUE(header.failureLine.empty());
  }

  // The host: the server's name, else the looked-up name, else the address.
  InspectorSession session = sessionOf(RawCapture{}, 6379);
  session.app.path = "/usr/bin/redis-cli";
  session.remote.hostname = "r1.internal";
  EXPECT_EQ(rawDetailHeader(session).title, "redis-cli to Redis, r1.internal");
  session.remote.hostname.reset();
  EXPECT_EQ(rawDetailHeader(session).title, "redis-cli to Redis, 10.232.0.2");

  // Sealed when the client switched to TLS, and failed.
  session.disposition = SessionDisposition::sealed(PassThroughReason::of(PassThroughReason::Case::rawTLS));
  RawDetailHeader sealed = rawDetailHeader(session);
  EXPECT_EQ(sealed.sealedLine,
            "Sealed: TLS on a raw port. The bytes before the switch to TLS are kept; the rest passed through "
            "encrypted.");
  EXPECT_EQ(sealed.statusText, "sealed");
  EXPECT_EQ(sealed.statusTone, Tone::Accent);
  session.disposition = SessionDisposition::inspected();
  session.proto = SessionProtocol::tcp;
  session.phase = SessionPhase::failed;
  session.failure = "Connection reset by peer";
  const RawDetailHeader failed = rawDetailHeader(session);
  EXPECT_TRUE(failed.sealedLine.empty());
  EXPECT_EQ(failed.failureLine, "Connection reset by peer");
  EXPECT_EQ(failed.statusText, "failed");
  EXPECT_EQ(failed.statusTone, Tone::Red);
}

TEST(RawCaptureDetail, TheSummaryCountsBytesAndChunksAndSaysWhatWasKept) {
  InspectorSession session = sessionOf(RawCapture{}, 6379);
  session.bytesSent = 100;
  session.bytesReceived = 2048;
  session.frameCount = 3;
  EXPECT_EQ(rawDetailSummary(session), "sent 100 B, received 2.0 KB, 3 chunks");
  for (const bool sent : {true, false}) {
    InspectorSession cut = session;
    (sent ? cut.raw->truncatedSent : cut.raw->truncatedReceived) = true;
    EXPECT_EQ(rawDetailSummary(cut), "sent 100 B, received 2.0 KB, 3 chunks, first 1.0 MB each way kept");
  }
  // Without a capture nothing says what was kept.
  session.raw.reset();
  EXPECT_EQ(rawDetailHeader(session).summary, "sent 100 B, received 2.0 KB, 3 chunks");
}

TEST(RawCaptureDetail, TheTaskKeyFollowsTheCaptureAndTheDisposition) {
  InspectorSession session = chunks({chunk(FrameDirection::sent, 20), chunk(FrameDirection::received, 5)});
  const std::string id = session.id.text();
  EXPECT_EQ(rawDetailTaskKey(session), id + " 2 25 true");
  session.disposition = SessionDisposition::sealed(PassThroughReason::of(PassThroughReason::Case::rawTLS));
  EXPECT_EQ(rawDetailTaskKey(session), id + " 2 25 false");
  session.raw.reset();
  EXPECT_EQ(rawDetailTaskKey(session), id + " 0 0 false");
}

TEST(RawCaptureDetail, RecordedCapturesDecodeIntoTheirConversations) {
  struct Case {
    const char* file;
    std::uint16_t port;
    const char* expected;
  };
  const std::vector<Case> cases{
      {"redis-resp2.json", 6379, "AUTH (hidden)"},
      {"redis-resp3.json", 6379, "HELLO"},
      {"mysql-select.json", 3306, "Result set (id, name)"},
      {"mysql-error.json", 3306, "ERR 1146"},
      {"postgres-scram.json", 5432, "DataRow x 2, first: 1 | alice"},
      {"postgres-md5.json", 5432, "CommandComplete"},
      {"postgres-error.json", 5432, "missing_table"},
      {"mqtt-v31.json", 1883, "password=(hidden)"},
      {"mqtt-v311.json", 1883, "PUBACK"},
      {"mqtt-v5.json", 1883, "CONNACK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const InspectorSession session = recorded(c.file, c.port);
    const RawDetailRows rows = rawDetailRows(session);
    ASSERT_TRUE(rows.decoded.has_value());
    ASSERT_FALSE(rows.decoded->empty());
    EXPECT_TRUE(anyRowHolds(*rows.decoded, c.expected));
    EXPECT_FALSE(anyRowHolds(*rows.decoded, "never-shown")) << "a row shows the client's password";
    EXPECT_EQ(rows.hexRows, InspectorRawPorts::hexRows(session.raw->frames));
  }
  // HELLO 3 is answered with a map.
  const RawDetailRows resp3 = rawDetailRows(recorded("redis-resp3.json", 6379));
  EXPECT_TRUE(std::ranges::any_of(*resp3.decoded, [](const RawMessageRow& row) {
    return row.direction == FrameDirection::received && row.text.starts_with("%") && row.text.contains("server");
  }));
}

TEST(RawCaptureDetail, EmptyUndecodableAndCutCaptures) {
  // No capture, and a capture of no frames: neither rows nor hex, and the placeholder's text.
  for (const InspectorSession& empty : {sessionOf(std::nullopt, 6379), sessionOf(RawCapture{}, 6379)}) {
    const RawDetailRows rows = rawDetailRows(empty);
    EXPECT_FALSE(rows.decoded.has_value());
    EXPECT_TRUE(rows.hexRows.empty());
    EXPECT_EQ(rawDetailEmptyText(empty, false), "No bytes yet.");
    EXPECT_EQ(rawDetailEmptyText(empty, true), "") << "a progress indicator while loading";
    InspectorSession counted = empty;
    counted.bytesReceived = 12;
    EXPECT_EQ(rawDetailEmptyText(counted, false), "Bytes not loaded.");
  }

  // Nothing detected and a port without a decoder, or recognised as nothing: hex only.
  InspectorSession unknown = recorded("redis-resp2.json", 7000);
  unknown.raw->detected.reset();
  EXPECT_FALSE(rawDetailDecoderApplies(unknown));
  EXPECT_FALSE(rawDetailRows(unknown).decoded.has_value());
  EXPECT_EQ(rawDetailRows(unknown).hexRows.size(), InspectorRawPorts::hexRows(unknown.raw->frames).size());
  unknown.remote.port = 6379;
  EXPECT_TRUE(rawDetailDecoderApplies(unknown));
  EXPECT_TRUE(rawDetailRows(unknown).decoded.has_value()) << "the same bytes on Redis's port are decoded";
  unknown.raw->detected = RawProtocol::unknown;
  EXPECT_FALSE(rawDetailDecoderApplies(unknown));
  EXPECT_FALSE(rawDetailRows(unknown).decoded.has_value()) << "what the capture recognised wins over the port";

  // Recording of the server's side stopped after its last complete reply.
  InspectorSession cut = recorded("mysql-select.json", 3306);
  cut.raw->truncatedReceived = true;
  const std::vector<RawMessageRow> stopped = *rawDetailRows(cut).decoded;
  const auto note = std::ranges::find_if(stopped, [](const RawMessageRow& row) {
    return row.text == "Capture stopped here; later bytes were relayed but not kept";
  });
  ASSERT_NE(note, stopped.end());
  EXPECT_EQ(note->direction, FrameDirection::received);
  EXPECT_EQ(note->tone, WireMessage::Tone::info);
  EXPECT_EQ(rawDetailSizeText(note->size), "") << "a note's Size cell is empty";
}

TEST(RawCaptureDetail, TextsOfTheSizeColumnTheClockAndTheHexBlocks) {
  EXPECT_EQ(rawDetailSizeText(0), "");
  EXPECT_EQ(rawDetailSizeText(1), "1 B");
  EXPECT_EQ(rawDetailSizeText(1536), "1.5 KB");
  {
    const testing::EnvironmentGuard utc("TZ", "UTC");
    EXPECT_EQ(rawDetailClock(Date::fromUnix(1767181389.042), 0.5), "11:43:09.542");
  }
  // A chunk kept whole, one cut at its budget, and an empty one.
  EXPECT_EQ(rawDetailChunkText(chunk(FrameDirection::sent, 41)), "41 bytes");
  EXPECT_EQ(rawDetailChunkText(chunk(FrameDirection::received, 65536, 70000)), "70000 bytes, first 65536 kept");
  EXPECT_EQ(rawDetailChunkText(chunk(FrameDirection::sent, 0)), "0 bytes");
  // A byte line: its offset in the direction's stream, at most 16 bytes, none past the payload.
  StreamFrame frame = chunk(FrameDirection::sent, 0);
  frame.payload = bytes("GET k\r\n0123456789ABCDEF");
  frame.size = static_cast<std::int64_t>(frame.payload.size());
  EXPECT_EQ(rawDetailHexLineText(frame, {1, 0, 0, 20}),
            "00000014  47 45 54 20 6b 0d 0a 30  31 32 33 34 35 36 37 38  GET k..012345678");
  EXPECT_EQ(rawDetailHexLineText(frame, {2, 0, 16, 36}), hexDumpLine(std::span(frame.payload).subspan(16), 36));
  EXPECT_EQ(rawDetailHexLineText(frame, {0, 0, std::nullopt, 20}), "") << "a header row has no byte line";
  EXPECT_EQ(rawDetailHexLineText(frame, {3, 0, 32, 52}), "");
}

TEST(RawCaptureDetail, ShowInHexTargetsTheLineHoldingTheMessagesFirstByte) {
  // The client's 20 bytes, then the server's 64 (lines at 0, 16, 32 and 48), then 10 of the client's.
  const std::vector<StreamFrame> frames{chunk(FrameDirection::sent, 20), chunk(FrameDirection::received, 64),
                                        chunk(FrameDirection::sent, 10)};
  const std::vector<InspectorRawPorts::HexRow> rows = InspectorRawPorts::hexRows(frames);
  ASSERT_EQ(rows.size(), 10u);
  struct Case {
    FrameDirection direction;
    std::int64_t position;
    std::optional<int> target;
  };
  const std::vector<Case> cases{
      {FrameDirection::received, 40, 6},  // the received line at stream offset 32
      {FrameDirection::received, 0, 4},  {FrameDirection::received, 63, 7},
      {FrameDirection::sent, 17, 2},     {FrameDirection::sent, 20, 9},  // the third chunk's first line
      {FrameDirection::sent, 29, 9},
  };
  for (const Case& c : cases) {
    RawMessageRow message;
    message.direction = c.direction;
    message.position = c.position;
    EXPECT_EQ(rawDetailHexTarget(rows, frames, message), c.target) << c.position;
  }
  RawMessageRow message;
  message.direction = FrameDirection::received;
  message.position = 40;
  // No lines at all, and lines that name chunks the capture does not hold.
  EXPECT_EQ(rawDetailHexTarget({}, frames, message), std::nullopt);
  EXPECT_EQ(rawDetailHexTarget(rows, std::span(frames).first(1), message), std::nullopt);
}

// Holds a chosen session's computation until released.
class HeldCompute {
 public:
  RawDetailRows operator()(const InspectorSession& session) {
    if (session.id == held) {
      started = true;
      std::unique_lock lock(mutex_);
      released_.wait(lock, [this] { return open_; });
    }
    return rawDetailRows(session);
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    released_.notify_all();
  }
  Uuid held;
  std::atomic<bool> started = false;

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool open_ = false;
};

TEST(RawCaptureDetailViewModel, ResultOfASessionNoLongerSelectedIsDropped) {
  auto hold = std::make_shared<HeldCompute>();
  const InspectorSession slow = recorded("postgres-scram.json", 5432);
  const InspectorSession quick = recorded("mqtt-v5.json", 1883);
  hold->held = slow.id;
  RawCaptureDetailViewModel model([hold](const InspectorSession& s) { return (*hold)(s); });

  model.select(slow);
  EXPECT_TRUE(model.computing());
  EXPECT_EQ(model.content(), RawCaptureDetailViewModel::Content::progress) << "a decoder applies and has not finished";
  EXPECT_EQ(model.title(), "unknown to Postgres, 10.232.0.2") << "the header does not wait for the rows";
  EXPECT_EQ(model.messages()->rowCount(), 0);
  // Until the first decoding finished the Hex tab is an empty list.
  model.setTab(RawCaptureDetailViewModel::hexTab);
  EXPECT_EQ(model.content(), RawCaptureDetailViewModel::Content::hex);
  EXPECT_EQ(model.hexRows()->rowCount(), 0);
  model.setTab(RawCaptureDetailViewModel::messagesTab);
  // Its rows are being computed when another session is selected.
  ASSERT_TRUE(testing::processEventsUntil([&] { return hold->started.load(); }));
  model.select(quick);
  ASSERT_TRUE(testing::processEventsUntil([&] { return !model.computing(); }));
  EXPECT_EQ(model.title(), "unknown to MQTT, 10.232.0.2");
  EXPECT_EQ(model.content(), RawCaptureDetailViewModel::Content::messages);
  const std::vector<RawMessageRow> shown = model.messages()->rows();
  EXPECT_FALSE(shown.empty());

  // The earlier session's rows arrive late and are not shown.
  hold->release();
  model.flush();
  EXPECT_EQ(model.selected(), quick.id);
  EXPECT_EQ(model.messages()->rows(), shown);
  EXPECT_EQ(model.hexRows()->rows(), InspectorRawPorts::hexRows(quick.raw->frames));

  // Cleared while computing: the result is dropped and nothing is shown.
  model.select(slow);
  model.clear();
  model.flush();
  EXPECT_FALSE(model.computing());
  EXPECT_EQ(model.messages()->rowCount(), 0);
  EXPECT_EQ(model.hexRows()->rowCount(), 0);
  EXPECT_TRUE(model.title().isEmpty());
}

TEST(RawCaptureDetailViewModel, WhatTheTabAreaShows) {
  RawCaptureDetailViewModel model;
  // No chunks: a progress indicator while loading, else the placeholder.
  InspectorSession quiet = sessionOf(RawCapture{}, 6379);
  model.select(quiet, true);
  EXPECT_EQ(model.content(), RawCaptureDetailViewModel::Content::progress);
  model.select(quiet, false);
  EXPECT_EQ(model.content(), RawCaptureDetailViewModel::Content::empty);
  EXPECT_EQ(model.emptyText(), "No bytes yet.");
  quiet.bytesSent = 30;
  model.select(quiet);
  EXPECT_EQ(model.emptyText(), "Bytes not loaded.");
  model.setTab(RawCaptureDetailViewModel::hexTab);
  EXPECT_EQ(model.content(), RawCaptureDetailViewModel::Content::empty) << "both tabs";
  model.setTab(RawCaptureDetailViewModel::messagesTab);

  // A port without a decoder shows its bytes on the Messages tab too.
  InspectorSession unknown = recorded("redis-resp2.json", 7000);
  unknown.raw->detected.reset();
  model.select(unknown);
  model.flush();
  EXPECT_FALSE(model.decoded());
  EXPECT_EQ(model.content(), RawCaptureDetailViewModel::Content::hex);
  EXPECT_EQ(model.hexRows()->rowCount(), static_cast<int>(InspectorRawPorts::hexRows(unknown.raw->frames).size()));

  // A decoder that reads no message: the table with its header only.
  InspectorSession silent = chunks({chunk(FrameDirection::sent, 0)});
  silent.raw->detected = RawProtocol::redis;
  model.select(silent);
  model.flush();
  EXPECT_TRUE(model.decoded());
  EXPECT_EQ(model.content(), RawCaptureDetailViewModel::Content::messages);
  EXPECT_EQ(model.messages()->rowCount(), 0);
  EXPECT_EQ(model.hexRows()->rowCount(), 1) << "the empty chunk's header";
}

TEST(RawCaptureDetailViewModel, OneHexBlockPerCapturedChunk) {
  // Sent 20 bytes, received 5, sent 10; then a chunk cut at its budget.
  InspectorSession session = chunks(
      {chunk(FrameDirection::sent, 20, -1, 0.25), chunk(FrameDirection::received, 5), chunk(FrameDirection::sent, 10)});
  session.started = Date::fromUnix(1767181389.0);
  RawCaptureDetailViewModel model;
  model.setTab(RawCaptureDetailViewModel::hexTab);
  model.select(session);
  model.flush();
  RawCaptureHexModel& hex = *model.hexRows();
  EXPECT_EQ(column(hex, "header"), (QStringList{"true", "false", "false", "true", "false", "true", "false"}));
  EXPECT_EQ(column(hex, "text"), hexTexts(session));
  EXPECT_EQ(column(hex, "text").at(0), "20 bytes");
  EXPECT_EQ(column(hex, "directionText"), (QStringList{"out", "out", "out", "in", "in", "out", "out"}));
  EXPECT_EQ(column(hex, "directionLabel").at(3), "Received");
  EXPECT_EQ(column(hex, "first"), (QStringList{"true", "false", "false", "false", "false", "false", "false"}));
  EXPECT_EQ(column(hex, "dim").at(4), "true") << "received bytes at 80 %";
  EXPECT_TRUE(column(hex, "text").at(6).startsWith("00000014  ")) << "the second sent chunk starts at offset 20";
  {
    const testing::EnvironmentGuard utc("TZ", "UTC");
    EXPECT_EQ(column(hex, "time").at(0), "11:43:09.250");
  }

  // The capture grew by a chunk cut at its budget: its rows go in after the others, by key.
  ModelSignals signals(&hex);
  InspectorSession grown = session;
  grown.raw->frames.push_back(chunk(FrameDirection::received, 65536, 70000));
  grown.raw->capturedReceived += 65536;
  model.select(grown);
  model.flush();
  EXPECT_EQ(signals.resets.count(), 0);
  EXPECT_EQ(signals.changed.count(), 0) << "the rows already shown are the same";
  ASSERT_EQ(signals.inserted.count(), 1);
  EXPECT_EQ(signals.inserted.front().at(1).toInt(), 7);
  EXPECT_EQ(hex.rowCount(), 7 + 1 + 4096);
  EXPECT_EQ(column(hex, "text").at(7), "70000 bytes, first 65536 kept");
  EXPECT_TRUE(column(hex, "text").at(8).startsWith("00000005  ")) << "after the 5 received bytes";
  EXPECT_EQ(column(hex, "text"), hexTexts(grown));
}

TEST(RawCaptureDetailViewModel, TheShownSessionsNewRowsGoInByKeyWithoutAReset) {
  RawCaptureDetailViewModel model;
  const Uuid id = Uuid::random();
  model.select(pings(id, 50, true));
  model.flush();
  ASSERT_EQ(model.messages()->rowCount(), 100);
  EXPECT_EQ(model.messages()->rows().back().text, "Incomplete message, 3 bytes");
  ModelSignals messages(model.messages());
  ModelSignals hex(model.hexRows());

  // The connection went on: the half answer completed and ten more pairs came.
  const InspectorSession later = pings(id, 60);
  model.select(later);
  EXPECT_TRUE(model.computing());
  EXPECT_EQ(model.content(), RawCaptureDetailViewModel::Content::messages)
      << "the shown rows stay while the new ones compute";
  EXPECT_EQ(model.messages()->rowCount(), 100);
  model.flush();
  const RawDetailRows expected = rawDetailRows(later);
  EXPECT_EQ(model.messages()->rows(), *expected.decoded);
  EXPECT_EQ(messages.resets.count(), 0);
  ASSERT_EQ(messages.inserted.count(), 1);
  EXPECT_EQ(messages.inserted.front().at(1).toInt(), 100);
  EXPECT_EQ(messages.inserted.front().at(2).toInt(), 119);
  EXPECT_EQ(messages.removed.count(), 0);
  // The note's row became the answer it was part of: updated in place.
  ASSERT_EQ(messages.changed.count(), 1);
  EXPECT_EQ(messages.changed.front().at(0).value<QModelIndex>().row(), 99);
  EXPECT_EQ(column(*model.messages(), "text").at(99), QStringLiteral("+PONG"));
  // The hex view: the cut answer's chunk was captured again whole, so its header and line changed.
  EXPECT_EQ(hex.resets.count(), 0);
  EXPECT_EQ(column(*model.hexRows(), "text"), hexTexts(later));

  // The same capture again (a refreshed copy): nothing is computed.
  model.select(later);
  EXPECT_FALSE(model.computing());

  // Another session starts the lists again.
  model.select(pings(Uuid::random(), 3));
  EXPECT_EQ(model.messages()->rowCount(), 0) << "no other session's rows under this header";
  model.flush();
  EXPECT_GE(messages.resets.count(), 1);
  EXPECT_EQ(model.messages()->rowCount(), 6);
  EXPECT_GE(hex.resets.count(), 1);
}

TEST(RawCaptureDetailViewModel, MessageRowsShowTimeDirectionSizeAndTone) {
  const testing::EnvironmentGuard utc("TZ", "UTC");
  InspectorSession session = pings(Uuid::random(), 2, true);
  session.started = Date::fromUnix(1767181389.0);
  for (std::size_t i = 0; i < session.raw->frames.size(); ++i)
    session.raw->frames[i].offset = 0.25 * static_cast<double>(i);
  RawCaptureDetailViewModel model;
  model.select(session);
  model.flush();
  const RawCaptureMessagesModel& messages = *model.messages();
  ASSERT_EQ(messages.rowCount(), 4);
  EXPECT_EQ(column(messages, "time"), (QStringList{"11:43:09.000", "11:43:09.250", "11:43:09.500", "11:43:09.750"}));
  EXPECT_EQ(column(messages, "directionText"), (QStringList{"out", "in", "out", "in"}));
  EXPECT_EQ(column(messages, "directionSymbol"), (QStringList{"arrow.up", "arrow.down", "arrow.up", "arrow.down"}));
  EXPECT_EQ(column(messages, "directionLabel"), (QStringList{"Sent", "Received", "Sent", "Received"}));
  // The rows hand typed tones, which read as their names.
  const QString amber = QStringLiteral("Amber");
  const QString accent = QStringLiteral("Accent");
  EXPECT_EQ(column(messages, "directionTone"), (QStringList{amber, accent, amber, accent}));
  EXPECT_EQ(column(messages, "size"), (QStringList{"14 B", "7 B", "14 B", "3 B"}));
  EXPECT_EQ(column(messages, "dim"), (QStringList{"false", "true", "false", "false"})) << "replies at 80 %";
  const QString primary = QStringLiteral("Primary");
  EXPECT_EQ(column(messages, "tone").mid(0, 2), (QStringList{primary, primary}));
  EXPECT_EQ(model.columnTitles(), (QStringList{"Time", "Dir", "Command or reply", "Size"}));
  EXPECT_EQ(model.tabTitles(), (QStringList{"Messages", "Hex"}));
}

TEST(RawCaptureDetailViewModel, ShowInHexOpensTheHexTabAtTheMessagesBytesAndCopyTakesItsText) {
  RawCaptureDetailViewModel model;
  const InspectorSession session = pings(Uuid::random(), 3);
  model.select(session);
  model.flush();
  QSignalSpy targeted(&model, &RawCaptureDetailViewModel::hexTargetChanged);
  // The third row is the second PING: the client's second chunk, at stream offset 14.
  ASSERT_EQ(model.messages()->rows().at(2).position, 14);
  model.showInHex(2);
  EXPECT_EQ(model.tab(), RawCaptureDetailViewModel::hexTab);
  EXPECT_EQ(targeted.count(), 1);
  const int target = model.hexTargetIndex();
  ASSERT_GE(target, 0);
  const InspectorRawPorts::HexRow& row = model.hexRows()->rows().at(static_cast<std::size_t>(target));
  EXPECT_EQ(row.frame, 2);
  EXPECT_EQ(row.streamOffset, 14);
  EXPECT_EQ(column(*model.hexRows(), "targeted").count("true"), 1);
  EXPECT_EQ(column(*model.hexRows(), "targeted").at(target), "true");

  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  model.copyMessage(1);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "+PONG");
  model.copyMessage(99);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "+PONG") << "no row, nothing copied";
}

TEST(RawCaptureDetailView, TheHeaderTabsAndTableAsDrawn) {
  InspectorSession cut = recorded("redis-resp3.json", 6379);
  cut.raw->truncatedReceived = true;
  cut.app.path = "/usr/bin/redis-cli";
  cut.proto = SessionProtocol::tcp;
  cut.serverName = "cache.internal";
  cut.bytesSent = 100;
  cut.bytesReceived = 2048;
  cut.frameCount = 3;
  RawCaptureDetailViewModel model;
  model.select(cut);
  model.flush();

  testing::ViewHarness view;
  ASSERT_TRUE(view.load(QStringLiteral("Corvane.Inspector.Data"), QStringLiteral("RawCaptureDetailView"),
                        {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)}}));
  auto* root = qobject_cast<QQuickItem*>(view.root());
  ASSERT_NE(root, nullptr);
  root->setWidth(700);
  root->setHeight(900);
  view.settleFrame();
  EXPECT_EQ(view.property(QStringLiteral("rawDetailBadgeText"), "text").toString(), "TCP 6379");
  EXPECT_EQ(view.property(QStringLiteral("rawDetailTitle"), "text").toString(), "redis-cli to Redis, cache.internal");
  EXPECT_EQ(view.property(QStringLiteral("chipText"), "text").toString(), "open");
  EXPECT_EQ(view.property(QStringLiteral("rawDetailDecoderNote"), "text").toString(),
            "Decoder: Redis, recognised from the first bytes.");
  EXPECT_FALSE(view.shown(QStringLiteral("rawDetailSealed")));
  EXPECT_FALSE(view.shown(QStringLiteral("rawDetailFailure")));
  EXPECT_EQ(view.property(QStringLiteral("rawDetailSummary"), "text").toString(),
            "sent 100 B, received 2.0 KB, 3 chunks, first 1.0 MB each way kept");
  EXPECT_TRUE(view.shown(QStringLiteral("rawDetailTabUnderline0")));
  EXPECT_FALSE(view.shown(QStringLiteral("rawDetailTabUnderline1")));
  EXPECT_TRUE(view.shown(QStringLiteral("rawDetailTable")));
  EXPECT_FALSE(view.shown(QStringLiteral("rawDetailHex")));
  EXPECT_EQ(view.property(QStringLiteral("rawDetailColumn3"), "text").toString(), "Size");
  EXPECT_EQ(countNamed(root, QStringLiteral("rawDetailNote")), 1) << "the cut capture's note";
  EXPECT_EQ(countNamed(root, QStringLiteral("rawDetailMessage")) + 1, model.messages()->rowCount());

  // A right click opens the Copy menu, whose item copies the row's text.
  auto* list = view.find<QQuickItem>(QStringLiteral("rawDetailMessages"));
  ASSERT_NE(list, nullptr);
  QQuickItem* first = nullptr;
  for (QQuickItem* item : list->property("contentItem").value<QQuickItem*>()->childItems()) {
    if (item->objectName() == QStringLiteral("rawDetailMessage") && item->isVisible() &&
        (first == nullptr || item->y() < first->y())) {
      first = item;
    }
  }
  ASSERT_NE(first, nullptr);
  const QPoint centre = first->mapToScene(QPointF(first->width() / 2, first->height() / 2)).toPoint();
  QTest::mouseClick(view.window(), Qt::RightButton, Qt::NoModifier, centre);
  view.settleFrame();
  EXPECT_EQ(root->property("menuRow").toInt(), 0);
  QQuickItem* copy = view.findVisible(QStringLiteral("rawDetailCopy"));
  ASSERT_NE(copy, nullptr) << "the Copy menu is open";
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  ASSERT_TRUE(view.click(copy));
  view.settle();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(model.messages()->rows().front().text));
  EXPECT_EQ(model.tab(), RawCaptureDetailViewModel::messagesTab) << "a right click does not jump";

  // A click jumps to the row's bytes in the Hex tab.
  ASSERT_TRUE(view.click(first));
  view.settleFrame();
  EXPECT_EQ(model.tab(), RawCaptureDetailViewModel::hexTab);
  EXPECT_TRUE(view.shown(QStringLiteral("rawDetailHex")));
  EXPECT_TRUE(view.shown(QStringLiteral("rawDetailTabUnderline1")));
  EXPECT_EQ(view.countNamed(QStringLiteral("rawDetailHexTarget"), true), 1);
  EXPECT_GE(countNamed(root, QStringLiteral("rawDetailHexHeader")), 2) << "one block per chunk";
  EXPECT_TRUE(view.warnings().isEmpty()) << view.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(RawCaptureDetailView, APortWithoutADecoderAndASealedFailedSession) {
  InspectorSession session = recorded("redis-resp2.json", 7000);
  session.raw->detected.reset();
  session.disposition = SessionDisposition::sealed(PassThroughReason::of(PassThroughReason::Case::rawTLS));
  session.failure = "Connection reset by peer";
  RawCaptureDetailViewModel model;
  model.select(session);
  model.flush();
  testing::ViewHarness view;
  ASSERT_TRUE(view.load(QStringLiteral("Corvane.Inspector.Data"), QStringLiteral("RawCaptureDetailView"),
                        {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)}}));
  view.resize(700, 700);
  view.settleFrame();
  EXPECT_EQ(model.tab(), RawCaptureDetailViewModel::messagesTab);
  EXPECT_TRUE(view.shown(QStringLiteral("rawDetailHex"))) << "its hex, not a notice";
  EXPECT_FALSE(view.shown(QStringLiteral("rawDetailTable")));
  EXPECT_GT(view.countNamed(QStringLiteral("rawDetailHexLine"), true), 0);
  EXPECT_EQ(view.property(QStringLiteral("rawDetailDecoderNote"), "text").toString(),
            "No decoder for this port; the bytes show as hex. Decoders: Redis, Postgres, MySQL, MQTT.");
  EXPECT_TRUE(view.shown(QStringLiteral("rawDetailSealed")));
  EXPECT_TRUE(
      view.property(QStringLiteral("rawDetailSealed"), "text").toString().startsWith("Sealed: TLS on a raw port."));
  EXPECT_TRUE(view.shown(QStringLiteral("rawDetailFailure")));
  EXPECT_EQ(view.property(QStringLiteral("rawDetailFailure"), "text").toString(), "Connection reset by peer");

  // No bytes: the placeholder in the middle.
  model.select(sessionOf(RawCapture{}, 6379));
  view.settleFrame();
  EXPECT_TRUE(view.shown(QStringLiteral("rawDetailEmpty")));
  EXPECT_EQ(view.property(QStringLiteral("rawDetailEmpty"), "text").toString(), "No bytes yet.");
  EXPECT_TRUE(view.warnings().isEmpty()) << view.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(RawCaptureDetailView, TheScrollPositionSurvivesAnUpdate) {
  const Uuid id = Uuid::random();
  RawCaptureDetailViewModel model;
  model.select(pings(id, 200));
  model.flush();

  testing::ViewHarness view;
  ASSERT_TRUE(view.load(QStringLiteral("Corvane.Inspector.Data"), QStringLiteral("RawCaptureDetailView"),
                        {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)}}));
  auto* root = qobject_cast<QQuickItem*>(view.root());
  ASSERT_NE(root, nullptr);
  root->setWidth(700);
  root->setHeight(400);
  view.settle();
  auto* list = view.find<QQuickItem>(QStringLiteral("rawDetailMessages"));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->property("count").toInt(), 400);
  // The user scrolled down.
  list->setProperty("contentY", 1500.0);
  view.settle();
  const double scrolled = list->property("contentY").toDouble();
  ASSERT_GT(scrolled, 0);

  // The connection went on: fifty more exchanges arrive for the same session.
  model.select(pings(id, 250));
  model.flush();
  view.settle();
  EXPECT_EQ(list->property("count").toInt(), 500);
  EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(), scrolled);
  EXPECT_TRUE(view.warnings().isEmpty()) << view.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace corvane
