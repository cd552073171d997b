// The server-sent-event parser on a table of streams, each fed whole, byte by byte and cut at
// every point, with CR, LF and CRLF line ends, and on its limits.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/filter/inspector/capture/SSEParser.hpp"
#include "corvane/platform/helpers/Utf8.hpp"

namespace corvane {
namespace {

using Events = std::vector<SSEEvent>;

}  // namespace

void PrintTo(const SSEEvent& e, std::ostream* os) {
  *os << "{" << e.name << ", " << e.data.size() << " data bytes, id " << (e.id ? *e.id : "none") << ", retry "
      << (e.retry ? std::to_string(*e.retry) : "none") << ", wire " << e.wireBytes << (e.isTruncated ? ", cut}" : "}");
}

namespace {

std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

Events feedAll(SSEParser& parser, std::string_view stream, std::size_t chunk) {
  Events all;
  for (std::size_t at = 0; at < stream.size(); at += chunk) {
    auto events = parser.feed(bytes(stream.substr(at, chunk)));
    all.insert(all.end(), events.begin(), events.end());
  }
  return all;
}

Events parse(std::string_view stream) {
  SSEParser parser;
  return parser.feed(bytes(stream));
}

SSEEvent event(std::string name, std::string data, std::int64_t wire, std::optional<std::string> id = std::nullopt,
               std::optional<std::int64_t> retry = std::nullopt) {
  return SSEEvent{std::move(name), std::move(data), std::move(id), retry, wire, false};
}

TEST(SSEParser, StreamsWholeByteByByteAndAtEverySplit) {
  const struct {
    const char* name;
    std::string stream;
    Events events;
  } cases[] = {
      {"two data lines", "data: a\ndata: b\n\n", {event("message", "a\nb", 17)}},
      {"CRLF", "event: tick\r\ndata: 1\r\n\r\n", {event("tick", "1", 23)}},
      {"CR only", "data: x\r\rdata: y\r\r", {event("message", "x", 9), event("message", "y", 9)}},
      // The LF of a CRLF that ends a blank line is counted toward the next block.
      {"mixed ends",
       "data: 1\r\n\r\ndata: 2\n\rid: 7\r\n\n",
       {event("message", "1", 10), event("message", "2", 10), event("message", "", 8, "7")}},
      {"byte-order mark",
       "\xEF\xBB\xBF"
       "data: one\n\n\xEF\xBB\xBF"
       "data: two\n\n",
       {event("message", "one", 14)}},
      {"data without colon", "data\ndata\n\n", {event("message", "\n", 11)}},
      {"only an id", "id: a\n\n", {event("message", "", 7, "a")}},
      {"empty id is present", "id\n\n", {event("message", "", 4, "")}},
      {"comments and unknown fields emit nothing", ": hi\nfoo: bar\nDATA: x\ndatas: y\n\n", {}},
      {"retry", "retry: 3000\n\n", {event("message", "", 13, std::nullopt, 3000)}},
      {"bad retry values are ignored",
       "retry: 3000\nretry: 10s\nretry: -1\nretry:\nretry: 1234567890123456789\n\n",
       {event("message", "", 68, std::nullopt, 3000)}},
      {"name without space", "event:x\ndata:y\n\n", {event("x", "y", 16)}},
      {"name with two spaces", "event:  x\ndata\n\n", {event(" x", "", 16)}},
      {"id with a zero byte is ignored", std::string("id: a\0b\ndata: d\n\n", 17), {event("message", "d", 17)}},
      {"id and retry do not carry over",
       "id: 1\nretry: 5\ndata: a\n\ndata: b\n\n",
       {event("message", "a", 24, "1", 5), event("message", "b", 9)}},
      {"final block without blank line", "data: a\n\ndata: lost\n", {event("message", "a", 9)}},
      {"invalid UTF-8 replaced", "data: \xFF\n\n", {event("message", "\xEF\xBF\xBD", 9)}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse(c.stream), c.events) << c.name;
    SSEParser bytewise;
    EXPECT_EQ(feedAll(bytewise, c.stream, 1), c.events) << c.name << " byte by byte";
    for (std::size_t cut = 0; cut <= c.stream.size(); ++cut) {
      SSEParser parser;
      Events all = parser.feed(bytes(std::string_view(c.stream).substr(0, cut)));
      Events rest = parser.feed(bytes(std::string_view(c.stream).substr(cut)));
      all.insert(all.end(), rest.begin(), rest.end());
      ASSERT_EQ(all, c.events) << c.name << " cut at " << cut;
    }
  }
}

TEST(SSEParser, CommentsAndPendingBytes) {
  SSEParser parser;
  EXPECT_TRUE(parser.feed(bytes(": one\n:two\n\nevent: abc\nid: 12\ndata: xyz\ndata: partial")).empty());
  EXPECT_EQ(parser.comments(), 2);
  // The partial line, the data "xyz", the name and the id.
  EXPECT_EQ(parser.pendingBytes(), std::string("data: partial").size() + 3 + 3 + 2);
  EXPECT_EQ(parser.feed(bytes("\n\n")).size(), 1u);
  EXPECT_EQ(parser.pendingBytes(), 0u);
  EXPECT_EQ(parser.comments(), 2);
}

TEST(SSEParser, LimitsCutAndMarkTheEvent) {
  // A line of 300,000 bytes keeps 262,144 of them (the six of "data: " included).
  const std::string longLine = "data: " + std::string(300000 - 6, 'a');
  auto events = parse(longLine + "\n\n");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].data.size(), SSEParser::maxLineBytes - 6);
  EXPECT_TRUE(events[0].isTruncated);
  EXPECT_EQ(events[0].wireBytes, 300002);

  // Data lines past 1 MiB stop at it, stay valid UTF-8 and mark the event; bad bytes whose
  // replacements would pass the limit are cut at a whole scalar.
  std::string stream;
  const std::string line = "data: " + std::string(200000, 'b') + "\xC3\xA9\n";
  for (int i = 0; i < 6; ++i) stream += line;
  stream += "data: " + std::string(10, '\xFF') + "\n\n";
  events = parse(stream);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_LE(events[0].data.size(), SSEParser::maxDataBytes);
  EXPECT_GE(events[0].data.size(), SSEParser::maxDataBytes - 3);
  EXPECT_TRUE(events[0].isTruncated);
  EXPECT_TRUE(isWellFormedUtf8(std::string_view(events[0].data)));

  // Names and ids keep 1024 bytes.
  events = parse("event: " + std::string(2000, 'n') + "\nid: " + std::string(1500, 'i') + "\n\n");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name.size(), 1024u);
  EXPECT_EQ(events[0].id->size(), 1024u);
  EXPECT_TRUE(events[0].isTruncated);

  // The next block starts clean.
  events = parse("data: " + std::string(1100000, 'c') + "\n\ndata: ok\n\n");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0].isTruncated);
  EXPECT_FALSE(events[1].isTruncated);
}

}  // namespace
}  // namespace corvane
