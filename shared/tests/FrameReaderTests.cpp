// The length prefix and the incremental reader: whole frames out of arbitrary chunks, and a
// reader that gives up for good on a frame it will not hold.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "corvane/FrameReader.hpp"

namespace corvane {
namespace {

using json::Value;

std::string prefixed(const std::string& text) { return *lengthPrefixed(text); }

std::string header(std::uint32_t length) {
  const auto prefix = encodeLengthPrefix(length);
  return std::string(reinterpret_cast<const char*>(prefix.data()), prefix.size());
}

// Every frame the reader gives for the stream, fed in chunks of `chunk` bytes.
std::vector<json::Result<Frame>> readAll(const std::string& stream, std::size_t chunk) {
  FrameReader reader;
  std::vector<json::Result<Frame>> out;
  for (std::size_t at = 0; at < stream.size(); at += chunk) {
    reader.append(std::string_view(stream).substr(at, chunk));
    while (auto frame = reader.next()) out.push_back(std::move(*frame));
  }
  EXPECT_EQ(reader.buffered(), 0u);
  return out;
}

TEST(LengthPrefix, IsFourBytesBigEndian) {
  struct Case {
    std::uint32_t length;
    std::array<std::uint8_t, 4> bytes;
  } cases[] = {
      {0, {0, 0, 0, 0}},
      {1, {0, 0, 0, 1}},
      {258, {0, 0, 1, 2}},
      {0x01020304, {1, 2, 3, 4}},
      {64u * 1024 * 1024, {0x04, 0, 0, 0}},
      {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encodeLengthPrefix(c.length), c.bytes) << c.length;
    EXPECT_EQ(decodeLengthPrefix(c.bytes), c.length) << c.length;
  }
  EXPECT_EQ(prefixed("{}"), std::string("\0\0\0\x02{}", 6));
}

TEST(LengthPrefix, FrameBytesArePrefixAndText) {
  json::Result<std::string> bytes = frameBytes(Frame::reply(3, Value(false)));
  ASSERT_TRUE(bytes);
  const std::string text = R"({"id":3,"reply":false})";
  EXPECT_EQ(*bytes, header(static_cast<std::uint32_t>(text.size())) + text);
  EXPECT_FALSE(lengthPrefixed(std::string(maxFrameBytes + 1, ' ')));
}

TEST(FrameReader, ChunkBoundariesDoNotMatter) {
  const std::vector<Frame> frames = {
      Frame::request(1, "registerWithReply:"),
      Frame::reply(1, Value(true)),
      Frame::event("flowEvent:", {Value{{"host", "caf\xC3\xA9.example"}}}),
      Frame::message("respondToPrompt:decision:", {Value("id"), Value::object()}),
  };
  std::string stream;
  for (const Frame& f : frames) stream += *frameBytes(f);

  for (std::size_t chunk = 1; chunk <= stream.size(); ++chunk) {
    std::vector<json::Result<Frame>> got = readAll(stream, chunk);
    ASSERT_EQ(got.size(), frames.size()) << "chunk " << chunk;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      ASSERT_TRUE(got[i]) << "chunk " << chunk;
      EXPECT_EQ(*got[i], frames[i]) << "chunk " << chunk << " frame " << i;
    }
  }
}

TEST(FrameReader, WaitsForTheWholeFrame) {
  const std::string bytes = prefixed(R"({"id":1,"reply":true})");
  FrameReader reader;
  reader.append(std::string_view(bytes).substr(0, 3));
  EXPECT_FALSE(reader.next());
  reader.append(std::string_view(bytes).substr(3, bytes.size() - 4));
  EXPECT_FALSE(reader.next());
  EXPECT_EQ(reader.buffered(), bytes.size() - 1);
  const std::uint8_t last = static_cast<std::uint8_t>(bytes.back());
  reader.append(std::span<const std::uint8_t>(&last, 1));
  auto frame = reader.next();
  ASSERT_TRUE(frame);
  ASSERT_TRUE(*frame);
  EXPECT_EQ(**frame, Frame::reply(1, Value(true)));
  EXPECT_FALSE(reader.next());
}

TEST(FrameReader, GarbledFrameIsReportedAndTheNextOneStillArrives) {
  const std::string cases[] = {"", "{", "[]", R"({"id":1})", "\xFF\xFE", R"({"id":1,"reply":true,"x":2})"};
  for (const std::string& garbled : cases) {
    FrameReader reader;
    reader.append(prefixed(garbled) + prefixed(R"({"id":2,"reply":false})"));
    auto bad = reader.next();
    ASSERT_TRUE(bad) << garbled;
    EXPECT_FALSE(*bad) << garbled;
    EXPECT_FALSE(reader.failed());
    auto good = reader.next();
    ASSERT_TRUE(good && *good) << garbled;
    EXPECT_EQ(**good, Frame::reply(2, Value(false)));
  }
}

TEST(FrameReader, OversizedLengthFailsAsSoonAsItsPrefixIsComplete) {
  struct Case {
    std::size_t limit;
    std::uint32_t length;
    bool refused;
  } cases[] = {
      {16, 16, false},
      {16, 17, true},
      {maxFrameBytes, static_cast<std::uint32_t>(maxFrameBytes), false},
      {maxFrameBytes, static_cast<std::uint32_t>(maxFrameBytes + 1), true},
      {maxFrameBytes, 0xFFFFFFFF, true},
      // A limit above the cap is held to the cap.
      {maxFrameBytes * 2, static_cast<std::uint32_t>(maxFrameBytes + 1), true},
  };
  for (const Case& c : cases) {
    FrameReader reader(c.limit);
    const std::string head = header(c.length);
    reader.append(std::string_view(head).substr(0, 3));
    ASSERT_FALSE(reader.nextText());
    reader.append(std::string_view(head).substr(3));
    auto result = reader.nextText();
    if (!c.refused) {
      EXPECT_FALSE(result) << c.length;  // waiting for the text
      EXPECT_FALSE(reader.failed());
      continue;
    }
    ASSERT_TRUE(result) << c.length;
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().message, "The message of " + std::to_string(c.length) +
                                           " bytes is larger than a connection carries; the connection is closed.");
    EXPECT_TRUE(reader.failed());
  }
}

TEST(FrameReader, StaysFailedAndHoldsNothingAfterAnOversizedFrame) {
  FrameReader reader(8);
  reader.append(prefixed(R"({"id":1,"reply":true})") + prefixed("{}"));
  auto first = reader.next();
  ASSERT_TRUE(first);
  EXPECT_FALSE(*first);
  EXPECT_TRUE(reader.failed());
  EXPECT_EQ(reader.buffered(), 0u);
  // The error is given once; later bytes, even whole small frames, are ignored.
  EXPECT_FALSE(reader.next());
  reader.append(prefixed("{}"));
  EXPECT_EQ(reader.buffered(), 0u);
  EXPECT_FALSE(reader.next());
}

}  // namespace
}  // namespace corvane
