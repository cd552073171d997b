// The shared pieces of the wire decoders: the preview text, the hex-dump line, the byte cursor and
// the tone names.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/shared/inspector/RawMessageRow.hpp"
#include "corvane/shared/inspector/WireMessage.hpp"

namespace corvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

struct RenderCase {
  std::string input;
  int limit;
  std::string expected;
};

TEST(WireMessageRender, EscapesCutsAndSummarisesBinary) {
  const std::vector<RenderCase> cases = {
      {std::string("\0A", 2), 200, "\\x00A"},
      {"\xC3\x28", 200, "<2 bytes binary>"},
      {std::string(300, 'a'), 200, std::string(200, 'a') + "... (300 bytes)"},
      {std::string(200, 'a'), 200, std::string(200, 'a')},
      {"", 200, ""},
      {"abc", 0, "... (3 bytes)"},
      {"abc", -4, "... (3 bytes)"},
      {"a\tb\nc\rd\x1b\x7f", 200, "a\\tb\\nc\\rd\\x1b\\x7f"},
      // An escape and a scalar of several bytes each count as one.
      {"\x01\xC3\xA9z", 2, "\\x01\xC3\xA9... (4 bytes)"},
      {"\xF0\x9F\x98\x80", 1, "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WireMessage::render(bytes(c.input), c.limit), c.expected) << c.input;
  }
}

TEST(HexDumpLine, PadsShortLinesToTheFullWidth) {
  const std::string line = hexDumpLine(bytes("Hi\n"), 16);
  EXPECT_EQ(line, "00000010  48 69 0a " + std::string(5 * 3, ' ') + " " + std::string(8 * 3, ' ') + " Hi.");

  Bytes full;
  for (int i = 0; i < 16; ++i) full.push_back(static_cast<std::uint8_t>('A' + i));
  const std::string whole = hexDumpLine(full, 0x1'2345'6789);
  EXPECT_EQ(whole.substr(0, 10), "23456789  ");
  EXPECT_EQ(whole.substr(10, 2), "41");
  EXPECT_EQ(whole.substr(60), "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(line.size(), whole.size() - 13);
  // Only the first 16 bytes are shown.
  full.push_back('Z');
  EXPECT_EQ(hexDumpLine(full, 0x1'2345'6789), whole);
}

TEST(WireReader, ReadsWithinTheEndAndLeavesThePositionOnFailure) {
  const Bytes data = {0x01, 0x02, 0x03, 0x04, 0x05, 'h', 'i', 0x00, 0xFF};
  WireReader r(data, 0, 4);
  EXPECT_EQ(r.uint16BE(), 0x0102);
  EXPECT_EQ(r.position(), 2);
  EXPECT_FALSE(r.uint32BE());
  EXPECT_EQ(r.position(), 2);
  EXPECT_EQ(r.uintLE(2), 0x0403u);
  EXPECT_FALSE(r.uint16BE());
  EXPECT_FALSE(r.skip(1));
  EXPECT_EQ(r.position(), 4);
  EXPECT_TRUE(r.rest().empty());

  WireReader negative(data, -1);
  EXPECT_FALSE(negative.uint16BE());
  EXPECT_FALSE(negative.bytes(1));
  EXPECT_EQ(negative.position(), -1);
  EXPECT_EQ(negative.rest().size(), data.size());
  EXPECT_EQ(negative.position(), static_cast<std::int64_t>(data.size()));

  WireReader s(data, 5);
  EXPECT_FALSE(s.bytes(-1));
  EXPECT_FALSE(s.uintLE(-1));
  EXPECT_EQ(s.cString(), "hi");
  EXPECT_EQ(s.position(), 8);
  EXPECT_FALSE(s.cString());
  EXPECT_EQ(s.position(), 8);
  EXPECT_EQ(s.bytes(1)->front(), 0xFF);

  WireReader beyond(data, 20);
  EXPECT_TRUE(beyond.rest().empty());
  EXPECT_EQ(beyond.position(), static_cast<std::int64_t>(data.size()));
}

TEST(WireReader, CStringRepairsInvalidUtf8) {
  const Bytes data = {'a', 0xC3, 0x00};
  WireReader r(data);
  EXPECT_EQ(r.cString(), "a\xEF\xBF\xBD");
}

TEST(WireReader, LengthEncodedIntegers) {
  struct Case {
    Bytes data;
    std::optional<std::uint64_t> value;
    std::int64_t position;
  };
  const std::vector<Case> cases = {
      {{0xFA}, 0xFA, 1},
      {{0xFC, 0x34, 0x12}, 0x1234, 3},
      {{0xFD, 0x01, 0x02, 0x03}, 0x030201, 4},
      {{0xFE, 1, 0, 0, 0, 0, 0, 0, 0x80}, 0x8000'0000'0000'0001ull, 9},
      // The first byte is taken even when the value cannot be read.
      {{0xFB}, std::nullopt, 1},
      {{0xFF}, std::nullopt, 1},
      {{0xFC, 0x01}, std::nullopt, 1},
      {{}, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    WireReader r(c.data);
    EXPECT_EQ(r.lengthEncoded(), c.value);
    EXPECT_EQ(r.position(), c.position);
  }
}

TEST(WireMessageTone, NamesRoundTripAndOthersGiveNone) {
  for (auto tone :
       {WireMessage::Tone::command, WireMessage::Tone::reply, WireMessage::Tone::error, WireMessage::Tone::info}) {
    EXPECT_EQ(parseWireTone(text(tone)), tone);
  }
  EXPECT_EQ(text(WireMessage::Tone::reply), "reply");
  EXPECT_FALSE(parseWireTone("Reply"));
  EXPECT_FALSE(parseWireTone(""));
}

TEST(RawMessageRow, ComparesFieldByField) {
  const RawMessageRow row{.id = 3,
                          .offset = 0.25,
                          .size = 5,
                          .position = 40,
                          .text = "+OK",
                          .direction = FrameDirection::received,
                          .tone = WireMessage::Tone::reply};
  EXPECT_EQ(row, row);
  RawMessageRow other = row;
  other.position = 41;
  EXPECT_NE(row, other);
  other = row;
  other.direction = FrameDirection::sent;
  EXPECT_NE(row, other);
}

}  // namespace
}  // namespace corvane
