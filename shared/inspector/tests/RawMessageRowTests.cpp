// The messages tab's rows: both directions decoded and placed in their frames in conversation
// order, the note that says what happened to bytes the decoder could not use, and what the
// client's side hands to the server's.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/shared/inspector/RawCapture.hpp"
#include "corvane/shared/inspector/RawMessageRow.hpp"
#include "corvane/shared/inspector/RedisDecoder.hpp"

namespace corvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Tone = WireMessage::Tone;
Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

const std::string ping = "*1\r\n$4\r\nPING\r\n";           // 14 bytes
const std::string get = "*2\r\n$3\r\nGET\r\n$1\r\nk\r\n";  // 20 bytes

struct Chunk {
  FrameDirection direction;
  std::string bytes;
};

RawCapture capture(const std::vector<Chunk>& chunks) {
  RawCapture c;
  const Uuid session = Uuid::random();
  double offset = 0.5;
  for (const Chunk& chunk : chunks) {
    c.append(bytes(chunk.bytes), chunk.direction, session, offset);
    offset += 0.25;
  }
  return c;
}

std::vector<RawMessageRow> rowsOf(const RawCapture& c, RawProtocol protocol = RawProtocol::redis) {
  auto rows = RawMessageRow::rows(c, protocol);
  EXPECT_TRUE(rows.has_value());
  return rows.value_or(std::vector<RawMessageRow>{});
}

TEST(RawMessageRows, ReadAsTheConversationByFrameThenPositionWithTheFramesTime) {
  const RawCapture c = capture({{FrameDirection::sent, ping},
                                {FrameDirection::received, "+PONG\r\n"},
                                {FrameDirection::sent, ping + get.substr(0, 10)},
                                {FrameDirection::sent, get.substr(10)},
                                {FrameDirection::received, "+PONG\r\n$1\r\nv\r\n"}});
  const auto rows = rowsOf(c);
  ASSERT_EQ(rows.size(), 6u);
  const std::vector<std::tuple<FrameDirection, double, std::int64_t, std::int64_t, Tone>> expected = {
      {FrameDirection::sent, 0.5, 0, 14, Tone::command},  {FrameDirection::received, 0.75, 0, 7, Tone::reply},
      {FrameDirection::sent, 1.0, 14, 14, Tone::command}, {FrameDirection::sent, 1.0, 28, 20, Tone::command},
      {FrameDirection::received, 1.5, 7, 7, Tone::reply}, {FrameDirection::received, 1.5, 14, 7, Tone::reply}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& [direction, offset, position, size, tone] = expected[i];
    EXPECT_EQ(rows[i].id, static_cast<std::int64_t>(i));
    EXPECT_EQ(rows[i].direction, direction) << i;
    EXPECT_DOUBLE_EQ(rows[i].offset, offset) << i;
    EXPECT_EQ(rows[i].position, position) << i;
    EXPECT_EQ(rows[i].size, size) << i;
    EXPECT_EQ(rows[i].tone, tone) << i;
  }
  EXPECT_NE(rows[3].text.find("GET"), std::string::npos);
  // A message split over two frames takes the time of the frame it begins in.
  EXPECT_DOUBLE_EQ(rows[3].offset, 1.0);
}

struct NoteCase {
  std::string name;
  std::string sent;
  bool truncatedSent;
  std::size_t rows;
  std::string note;  // empty: no note
  std::int64_t position;
  std::int64_t size;
};

class RawMessageRowNotes : public testing::TestWithParam<NoteCase> {};

TEST_P(RawMessageRowNotes, SayWhatBecameOfTheLeftoverBytes) {
  const NoteCase& n = GetParam();
  RawCapture c = n.sent.empty() ? RawCapture{} : capture({{FrameDirection::sent, n.sent}});
  c.truncatedSent = n.truncatedSent;
  const auto rows = rowsOf(c);
  ASSERT_EQ(rows.size(), n.rows);
  if (n.note.empty()) {
    for (const auto& row : rows) EXPECT_NE(row.tone, Tone::info) << row.text;
    return;
  }
  const RawMessageRow& last = rows.back();
  EXPECT_EQ(last.text, n.note);
  EXPECT_EQ(last.tone, Tone::info);
  EXPECT_EQ(last.position, n.position);
  EXPECT_EQ(last.size, n.size);
  EXPECT_EQ(last.direction, FrameDirection::sent);
}

INSTANTIATE_TEST_SUITE_P(Cases, RawMessageRowNotes,
                         testing::Values(NoteCase{"EmptyDirection", "", false, 0, "", 0, 0},
                                         NoteCase{"EmptyButTruncated", "", true, 0, "", 0, 0},
                                         NoteCase{"CompleteAndWhole", ping, false, 1, "", 0, 0},
                                         NoteCase{"StoppedAfterAWholeMessage", ping + get, true, 3,
                                                  "Capture stopped here; later bytes were relayed but not kept", 33, 0},
                                         NoteCase{"ForeignBytesAfterTwoCommands", ping + get + "*x\r\n0123456789abc",
                                                  false, 3, "Not Redis from here on, 17 bytes (see Hex)", 34, 17},
                                         NoteCase{"EndsInsideAMessage", ping + get.substr(0, 5), false, 2,
                                                  "Incomplete message, 5 bytes", 14, 5},
                                         NoteCase{"TruncatedInsideAMessage", ping + get.substr(0, 5), true, 2,
                                                  "Capture stopped inside a message, 5 bytes kept", 14, 5}),
                         [](const auto& info) { return info.param.name; });

TEST(RawMessageRows, TheStoppedNoteFollowsTheMessageHoldingTheLastByte) {
  RawCapture c = capture({{FrameDirection::sent, ping}, {FrameDirection::received, "+PONG\r\n"}});
  c.truncatedSent = true;
  const auto rows = rowsOf(c);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].tone, Tone::command);
  EXPECT_EQ(rows[1].text, "Capture stopped here; later bytes were relayed but not kept");
  EXPECT_EQ(rows[1].position, 13);
  EXPECT_EQ(rows[2].direction, FrameDirection::received);
}

TEST(RawMessageRows, AFrameCutByTheCaptureEndsItsDirection) {
  RawCapture c = capture({{FrameDirection::sent, ping}});
  StreamFrame cut = c.frames[0];
  cut.index = 1;
  cut.payload = bytes(get.substr(0, 6));
  cut.size = static_cast<std::int64_t>(get.size());
  c.frames.push_back(cut);
  const auto rows = rowsOf(c);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].text, "Capture stopped inside a message, 6 bytes kept");
  EXPECT_EQ(rows[1].position, 14);
}

TEST(RawMessageRows, UnknownHasNoRows) {
  EXPECT_FALSE(RawMessageRow::rows(capture({{FrameDirection::sent, ping}}), RawProtocol::unknown).has_value());
  EXPECT_FALSE(decodeStreams(RawProtocol::unknown, bytes(ping), {}).has_value());
}

TEST(RawMessageRows, AMessageBeforeTheFirstChunkGetsNoRow) {
  RawStream sent{bytes(ping + ping), {{14, 3, 2.0}}, true};
  const auto rows = RawMessageRow::rows(sent, RawStream{}, RawProtocol::redis);
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].position, 14);
  EXPECT_DOUBLE_EQ((*rows)[0].offset, 2.0);
  // Without any chunk start nothing can be placed, not even the note.
  RawStream bare{bytes(ping + "x"), {}, true};
  EXPECT_TRUE(RawMessageRow::rows(bare, RawStream{}, RawProtocol::redis)->empty());
}

TEST(RawMessageRows, FramesNumberedOutOfStreamOrderStillSortByFrame) {
  // Frame numbers that do not follow the bytes (a stream built by hand) still order the rows.
  const RawStream sent{bytes(ping + ping), {{0, 5, 0.5}, {14, 2, 0.2}}, true};
  const RawStream received{bytes("+PONG\r\n"), {{0, 3, 0.3}}, true};
  const auto rows = RawMessageRow::rows(sent, received, RawProtocol::redis);
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].position, 14);
  EXPECT_EQ((*rows)[1].direction, FrameDirection::received);
  EXPECT_EQ((*rows)[2].position, 0);
  for (std::size_t i = 0; i < rows->size(); ++i) EXPECT_EQ((*rows)[i].id, static_cast<std::int64_t>(i));
}

TEST(RawMessageRows, ALargeRedisCaptureReadsAsEachSideDecodedOnItsOwn) {
  // Past a few hundred kilobytes a side, the server's side is decoded on a second thread; the
  // result must be the one each side gives alone, cut where each side's bytes stop.
  std::string sent;
  std::string received;
  for (int i = 0; sent.size() < 400'000; ++i) {
    const std::string value = "value-" + std::to_string(i);
    sent += "*3\r\n$3\r\nSET\r\n$1\r\nk\r\n$" + std::to_string(value.size()) + "\r\n" + value + "\r\n";
    received += i % 7 == 0 ? "-ERR busy\r\n" : "$" + std::to_string(value.size()) + "\r\n" + value + "\r\n";
  }
  sent += "*2\r\n$3\r\nGET";  // a command cut short
  const Bytes s = bytes(sent);
  const Bytes r = bytes(received + "?junk\r\n");
  const auto both = decodeStreams(RawProtocol::redis, s, r);
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(both->first, RedisDecoder::decode(s, true));
  EXPECT_EQ(both->second, RedisDecoder::decode(r, false));
  EXPECT_FALSE(both->first.invalid);
  EXPECT_EQ(both->first.consumed, static_cast<std::int64_t>(sent.size()) - 11);
  EXPECT_TRUE(both->second.invalid);
  EXPECT_EQ(both->second.consumed, static_cast<std::int64_t>(received.size()));
}

TEST(RawMessageRows, PostgresServerSideKnowsTheClientAskedForEncryption) {
  const std::string sslRequest("\x00\x00\x00\x08\x04\xd2\x16\x2f", 8);
  const RawCapture c = capture({{FrameDirection::sent, sslRequest}, {FrameDirection::received, "N"}});
  const auto rows = rowsOf(c, RawProtocol::postgres);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].direction, FrameDirection::received);
  EXPECT_EQ(rows[1].size, 1);
  EXPECT_NE(rows[1].tone, Tone::info) << rows[1].text;

  // The one-byte answer and the stopped note share a place: the message reads first.
  RawCapture stopped = c;
  stopped.truncatedReceived = true;
  const auto withNote = rowsOf(stopped, RawProtocol::postgres);
  ASSERT_EQ(withNote.size(), 3u);
  EXPECT_EQ(withNote[1].text, rows[1].text);
  EXPECT_EQ(withNote[2].text, "Capture stopped here; later bytes were relayed but not kept");
  EXPECT_EQ(withNote[2].position, 0);
  EXPECT_EQ(withNote[2].size, 0);
}

TEST(RawMessageRows, TheProtocolComesFromTheFirstBytesThenThePort) {
  const std::vector<std::tuple<std::optional<RawProtocol>, std::uint16_t, RawProtocol>> cases = {
      {RawProtocol::redis, 5432, RawProtocol::redis}, {std::nullopt, 1883, RawProtocol::mqtt},
      {std::nullopt, 3306, RawProtocol::mysql},       {std::nullopt, 5432, RawProtocol::postgres},
      {std::nullopt, 6379, RawProtocol::redis},       {std::nullopt, 6380, RawProtocol::unknown}};
  for (const auto& [detected, port, expected] : cases) EXPECT_EQ(rawMessageProtocol(detected, port), expected) << port;
}

TEST(RawMessageRows, NotesNameEachProtocol) {
  EXPECT_EQ(rawProtocolName(RawProtocol::redis), "Redis");
  EXPECT_EQ(rawProtocolName(RawProtocol::postgres), "Postgres");
  EXPECT_EQ(rawProtocolName(RawProtocol::mysql), "MySQL");
  EXPECT_EQ(rawProtocolName(RawProtocol::mqtt), "MQTT");
  const RawCapture c = capture({{FrameDirection::sent, std::string("\xff\xff\xff\xff\xff", 5)}});
  const auto rows = rowsOf(c, RawProtocol::mqtt);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back().text, "Not MQTT from here on, 5 bytes (see Hex)");
}

}  // namespace
}  // namespace corvane
