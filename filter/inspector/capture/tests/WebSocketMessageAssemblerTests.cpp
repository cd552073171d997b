// WebSocket frames and messages: the RFC 6455 examples and fragmented, controlled, oversized and
// compressed streams, fed whole, byte by byte and cut at every point; and each framing fault.

#include <gtest/gtest.h>

#include "WebSocketTestSupport.hpp"
#include "corvane/filter/inspector/capture/WebSocketMessageAssembler.hpp"

namespace corvane {

void PrintTo(const WebSocketMessage& m, std::ostream* os) {
  *os << "{opcode " << int(m.opcode) << ", " << m.payload.size() << " bytes kept, size " << m.size << ", wire "
      << m.wireBytes << ", fragments " << m.fragments << ", inflated "
      << (m.inflated ? (*m.inflated ? "true" : "false") : "absent") << "}";
}

namespace {

using testing::Bytes;
using testing::bytesOf;
using testing::frame;
using Messages = std::vector<WebSocketMessage>;

const Bytes key{0x37, 0xfa, 0x21, 0x3d};

WebSocketMessage message(std::uint8_t opcode, Bytes payload, std::uint64_t size, std::uint64_t wire,
                         std::uint64_t fragments = 1) {
  WebSocketMessage m;
  m.opcode = opcode;
  m.payload = std::move(payload);
  m.size = size;
  m.wireBytes = wire;
  m.fragments = fragments;
  return m;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct Direction {
  std::int64_t limit = 16384;
  bool deflate = false;
  bool noContextTakeover = false;
};

Messages feedInPieces(const Direction& d, const Bytes& stream, std::size_t piece) {
  WebSocketMessageAssembler assembler(d.limit, d.deflate, d.noContextTakeover);
  Messages all;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    auto some = assembler.feed(std::span(stream).subspan(at, std::min(piece, stream.size() - at)));
    all.insert(all.end(), some.begin(), some.end());
  }
  return all;
}

void expectEveryWay(const Direction& d, const Bytes& stream, const Messages& expected, const std::string& name) {
  EXPECT_EQ(feedInPieces(d, stream, stream.size() + 1), expected) << name;
  EXPECT_EQ(feedInPieces(d, stream, 1), expected) << name << " byte by byte";
  if (stream.size() > 2000) return;
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    WebSocketMessageAssembler assembler(d.limit, d.deflate, d.noContextTakeover);
    Messages all = assembler.feed(std::span(stream).first(cut));
    Messages rest = assembler.feed(std::span(stream).subspan(cut));
    all.insert(all.end(), rest.begin(), rest.end());
    ASSERT_EQ(all, expected) << name << " cut at " << cut;
  }
}

TEST(WebSocketMessageAssembler, StreamsWholeByteByByteAndAtEverySplit) {
  const Bytes hello = bytesOf("Hello");
  WebSocketMessage close = message(8, concat({{0x03, 0xE8}, bytesOf("bye")}), 5, 11);
  close.closeCode = 1000;
  close.closeReason = "bye";
  WebSocketMessage closeCodeOnly = message(8, {0x03, 0xE9}, 2, 4);
  closeCodeOnly.closeCode = 1001;
  closeCodeOnly.closeReason = "";
  const Bytes p300(300, 0x5A);

  const struct {
    const char* name;
    Bytes stream;
    Messages messages;
  } cases[] = {
      {"masked text of RFC 6455",
       {0x81, 0x85, 0x37, 0xfa, 0x21, 0x3d, 0x7f, 0x9f, 0x4d, 0x51, 0x58},
       {message(1, hello, 5, 11)}},
      {"unmasked text", {0x81, 0x05, 0x48, 0x65, 0x6c, 0x6c, 0x6f}, {message(1, hello, 5, 7)}},
      {"fragmented text of RFC 6455",
       {0x01, 0x03, 0x48, 0x65, 0x6c, 0x80, 0x02, 0x6c, 0x6f},
       {message(1, hello, 5, 9, 2)}},
      {"16-bit length unmasked", frame(0x82, p300), {message(2, p300, 300, 304)}},
      {"16-bit length masked", frame(0x82, p300, key), {message(2, p300, 300, 308)}},
      {"ping inside three fragments",
       concat({frame(0x01, bytesOf("a"), key), frame(0x00, bytesOf("b"), key), frame(0x89, bytesOf("p"), key),
               frame(0x80, bytesOf("c"), key)}),
       {message(9, bytesOf("p"), 1, 7), message(1, bytesOf("abc"), 3, 21, 3)}},
      {"pong and empty frames",
       concat({frame(0x8A, {}), frame(0x81, {})}),
       {message(10, {}, 0, 2), message(1, {}, 0, 2)}},
      {"continuation with nothing pending is ignored",
       concat({frame(0x80, bytesOf("lost")), frame(0x81, hello)}),
       {message(1, hello, 5, 7)}},
      {"new message discards the pending one",
       concat({frame(0x01, bytesOf("half")), frame(0x82, hello)}),
       {message(2, hello, 5, 7)}},
      {"close with reason", frame(0x88, concat({{0x03, 0xE8}, bytesOf("bye")}), key), {close}},
      {"close with code only", frame(0x88, {0x03, 0xE9}), {closeCodeOnly}},
      {"close with one byte", frame(0x88, {0x03}), {message(8, {0x03}, 1, 3)}},
  };
  for (const auto& c : cases) expectEveryWay({}, c.stream, c.messages, c.name);
}

TEST(WebSocketFrameParser, FaultsStopTheDirectionAfterEarlierFrames) {
  Bytes length64{0x82, 0x7F, 0, 0, 0, 0, 0x11, 0xE1, 0xA3, 0x00};  // 300,000,000
  Bytes topBit{0x82, 0x7F, 0x80, 0, 0, 0, 0, 0, 0, 1};
  Bytes longPing = frame(0x89, Bytes(126, 1));
  const struct {
    Bytes bad;
    const char* failure;
  } cases[] = {
      {{0x83, 0x00}, "reserved opcode 3"},
      {{0x8B, 0x00}, "reserved opcode 11"},
      {longPing, "control frame with a long payload"},
      {{0x09, 0x00}, "control frame with a fragmented payload"},
      {length64, "frame length 300000000 over the 268435456 byte cap"},
      {topBit, "frame length over 2^63"},
  };
  for (const auto& c : cases) {
    const Bytes stream = concat({frame(0x81, bytesOf("ok")), c.bad, frame(0x81, bytesOf("never"))});
    WebSocketMessageAssembler assembler(16384, false, false);
    const Messages messages = assembler.feed(stream);
    ASSERT_EQ(messages.size(), 1u) << c.failure;
    EXPECT_EQ(messages[0].payload, bytesOf("ok"));
    EXPECT_EQ(assembler.parser().failure(), c.failure);
    EXPECT_TRUE(assembler.feed(frame(0x81, bytesOf("later"))).empty());
  }
  // 2^28 itself is allowed.
  WebSocketFrameParser parser(16);
  EXPECT_TRUE(parser.feed(Bytes{0x82, 0x7F, 0, 0, 0, 0, 0x10, 0, 0, 0, 1, 2}).empty());
  EXPECT_FALSE(parser.failure());
}

TEST(WebSocketMessageAssembler, LimitsKeepPayloadNotFrames) {
  Bytes big(100000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
  const Messages messages = feedInPieces({}, frame(0x82, big, key), 4096);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].size, 100000u);
  EXPECT_EQ(messages[0].wireBytes, 100014u);
  EXPECT_EQ(messages[0].payload, Bytes(big.begin(), big.begin() + 16384)) << "unmasked correctly";

  // Fragments join up to the limit.
  const Messages joined =
      feedInPieces({10, false, false}, concat({frame(0x01, Bytes(8, 'a')), frame(0x80, Bytes(8, 'b'))}), 3);
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0].payload, concat({Bytes(8, 'a'), Bytes(2, 'b')}));
  EXPECT_EQ(joined[0].size, 16u);

  EXPECT_EQ(feedInPieces({0, false, false}, frame(0x81, bytesOf("Hello")), 100)[0].payload, Bytes{});
}

TEST(WebSocketMessageAssembler, CompressedMessages) {
  // RFC 7692 examples: "Hello" compressed, then again with the context kept, then uncompressed.
  const Bytes stream = concat({{0xc1, 0x07, 0xf2, 0x48, 0xcd, 0xc9, 0xc9, 0x07, 0x00},
                               {0xc1, 0x05, 0xf2, 0x00, 0x11, 0x00, 0x00},
                               frame(0x81, bytesOf("plain"))});
  WebSocketMessage first = message(1, bytesOf("Hello"), 5, 9);
  first.inflated = true;
  WebSocketMessage second = message(1, bytesOf("Hello"), 5, 7);
  second.inflated = true;
  expectEveryWay({16384, true, false}, stream, {first, second, message(1, bytesOf("plain"), 5, 7)}, "context takeover");

  // Without deflate agreed, RSV1 messages are shown compressed.
  WebSocketMessage raw = message(1, {0xf2, 0x48, 0xcd, 0xc9, 0xc9, 0x07, 0x00}, 7, 9);
  raw.inflated = false;
  EXPECT_EQ(feedInPieces({}, Bytes{0xc1, 0x07, 0xf2, 0x48, 0xcd, 0xc9, 0xc9, 0x07, 0x00}, 100), Messages{raw});

  // A compressed message in fragments, masked, inflating past the limit.
  Bytes text(50000);
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<std::uint8_t>('a' + (i * 31) % 26);
  testing::MessageDeflater deflater;
  const Bytes compressed = deflater.compress(text);
  const std::size_t half = compressed.size() / 2;
  const Bytes fragmented = concat({frame(0x42, Bytes(compressed.begin(), compressed.begin() + half), key),
                                   frame(0x80, Bytes(compressed.begin() + half, compressed.end()), key)});
  const Messages big = feedInPieces({16384, true, false}, fragmented, 1000);
  ASSERT_EQ(big.size(), 1u);
  EXPECT_EQ(big[0].inflated, true);
  EXPECT_EQ(big[0].size, 50000u);
  EXPECT_EQ(big[0].fragments, 2u);
  EXPECT_EQ(big[0].payload, Bytes(text.begin(), text.begin() + 16384));
}

TEST(WebSocketMessageAssembler, LostContextStaysLostOnlyWithTakeover) {
  testing::MessageDeflater deflater;
  const Bytes one = deflater.compress(bytesOf("first message"), true);
  const Bytes two = deflater.compress(bytesOf("second message"), true);
  const Bytes garbage{0xff, 0xff, 0xff, 0xff, 0xff};
  const Bytes stream = concat({frame(0xC1, garbage), frame(0xC1, one), frame(0xC1, two)});

  WebSocketMessageAssembler takeover(16384, true, false);
  const Messages kept = takeover.feed(stream);
  ASSERT_EQ(kept.size(), 3u);
  for (const auto& m : kept) EXPECT_EQ(m.inflated, false);
  EXPECT_TRUE(takeover.inflateBroken());

  WebSocketMessageAssembler fresh(16384, true, true);
  const Messages each = fresh.feed(stream);
  ASSERT_EQ(each.size(), 3u);
  EXPECT_EQ(each[0].inflated, false);
  EXPECT_EQ(each[1].payload, bytesOf("first message"));
  EXPECT_EQ(each[2].payload, bytesOf("second message"));
  EXPECT_FALSE(fresh.inflateBroken());

  // A compressed message cut at the 4 MiB limit is not inflated, and breaks a shared context.
  Bytes noise(5 * 1024 * 1024);
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
  WebSocketMessageAssembler cut(16384, true, false);
  const Messages cutMessages = cut.feed(concat({frame(0xC2, noise), frame(0xC1, one)}));
  ASSERT_EQ(cutMessages.size(), 2u);
  EXPECT_EQ(cutMessages[0].inflated, false);
  EXPECT_EQ(cutMessages[0].payload.size(), 16384u);
  EXPECT_TRUE(cut.inflateBroken());
  EXPECT_EQ(cutMessages[1].inflated, false);

  // The same when the limit is reached by joining fragments that each fit.
  const std::size_t third = noise.size() / 3;
  WebSocketMessageAssembler joined(16384, true, false);
  const Messages joinedMessages =
      joined.feed(concat({frame(0x42, Bytes(noise.begin(), noise.begin() + third)),
                          frame(0x00, Bytes(noise.begin() + third, noise.begin() + 2 * third)),
                          frame(0x80, Bytes(noise.begin() + 2 * third, noise.end()))}));
  ASSERT_EQ(joinedMessages.size(), 1u);
  EXPECT_EQ(joinedMessages[0].inflated, false);
  EXPECT_TRUE(joined.inflateBroken());
}

}  // namespace
}  // namespace corvane
