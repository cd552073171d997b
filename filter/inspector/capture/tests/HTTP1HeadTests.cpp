// The header helpers the parser, the message reader and the rule relay share, and the states the
// parser passes through as a chunked message arrives.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HTTP1TestSupport.hpp"
#include "corvane/filter/inspector/capture/HTTP1Parser.hpp"
#include "corvane/shared/inspector/HTTP1Head.hpp"

namespace corvane {
namespace {

HTTP1Head headWith(std::vector<HTTPHeader> headers) {
  return HTTP1Head{HTTP1Head::StartLine{HTTP1Head::StartLine::Response{"HTTP/1.1", 200, "OK"}}, std::move(headers)};
}

TEST(HTTP1Head, IsAnEventStreamOnlyByItsFirstContentTypeAndIdentityEncodings) {
  struct Case {
    std::vector<HTTPHeader> headers;
    bool eventStream;
  };
  const std::vector<Case> cases{
      {{{"Content-Type", "text/event-stream"}}, true},
      {{{"content-type", " TEXT/Event-Stream ; charset=utf-8"}}, true},
      {{{"Content-Type", ";;text/event-stream"}}, true},
      {{{"Content-Type", "text/event-stream"}, {"Content-Encoding", "identity, IDENTITY"}}, true},
      {{{"Content-Type", "text/event-stream"}, {"Content-Encoding", "gzip"}}, false},
      {{{"Content-Type", "text/event-stream"}, {"Content-Encoding", "identity"}, {"Content-Encoding", "br"}}, false},
      {{{"Content-Type", "text/html"}, {"Content-Type", "text/event-stream"}}, false},
      {{{"Content-Type", "text/event-streams"}}, false},
      {{{"Content-Type", ";;;"}}, false},
      {{{"Content-Type", ""}}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(headWith(c.headers).isEventStream(), c.eventStream) << testing::describe(headWith(c.headers));
  }
}

TEST(HTTP1Head, ValuesOfANameKeepTheirOrderAndText) {
  const HTTP1Head head = headWith({{"Set-Cookie", "a=1"}, {"Other", "x"}, {"set-cookie", " b=2 "}});
  EXPECT_EQ(head.values("SET-COOKIE"), (std::vector<std::string>{"a=1", " b=2 "}));
  EXPECT_TRUE(head.values("Missing").empty());
  EXPECT_EQ(head.firstValue("set-cookie"), "a=1");
}

TEST(HTTP1Head, ContentLengthNeedsEqualTokensOfOneToEighteenDigits) {
  using Tokens = std::vector<std::string>;
  EXPECT_EQ(contentLength(Tokens{}), (ContentLength{std::nullopt, false}));
  EXPECT_EQ(contentLength(Tokens{"0"}), (ContentLength{0, false}));
  EXPECT_EQ(contentLength(Tokens{"12", "12", "12"}), (ContentLength{12, false}));
  EXPECT_EQ(contentLength(Tokens{"999999999999999999"}), (ContentLength{999'999'999'999'999'999, false}));
  for (const Tokens& bad : {Tokens{"1", "2"}, Tokens{"1000000000000000000"}, Tokens{"+1"}, Tokens{"-1"}, Tokens{"1e3"},
                            Tokens{"0x10"}, Tokens{"\xd9\xa1"}, Tokens{""}}) {
    EXPECT_TRUE(contentLength(bad).invalid) << bad.front();
  }
}

TEST(HTTP1Head, ChunkSizesAreOneToFifteenHexDigitsBeforeAnyExtension) {
  EXPECT_EQ(parseChunkSize("5"), 5);
  EXPECT_EQ(parseChunkSize("fF"), 255);
  EXPECT_EQ(parseChunkSize("10 ;name=value"), 16);
  EXPECT_EQ(parseChunkSize("1a;"), 26);
  EXPECT_EQ(parseChunkSize("1a\t; a = \"b c\""), 26);
  EXPECT_EQ(parseChunkSize("fffffffffffffff"), 0xfffffffffffffffLL);
  for (const char* bad : {"", " ", ";5", "0x10", "1 0", "g", "1000000000000000", "-1", "+1", " 10 ;name=value", "\t1a;",
                          "5 ", "5;a\rb", "5;a\x01", "5;\x7f", "ffffffffffffffff0"}) {
    EXPECT_EQ(parseChunkSize(bad), std::nullopt) << bad;
  }
}

TEST(HTTP1Head, StartLinesSplitOnlyAtSpaces) {
  using StartLine = HTTP1Head::StartLine;
  EXPECT_EQ(StartLine::parse("OPTIONS * HTTP/1.1", HTTP1Kind::request),
            (StartLine{StartLine::Request{"OPTIONS", "*", "HTTP/1.1"}}));
  EXPECT_EQ(StartLine::parse("HTTP/1.0 500 Internal  Server Error", HTTP1Kind::response),
            (StartLine{StartLine::Response{"HTTP/1.0", 500, "Internal  Server Error"}}));
  EXPECT_EQ(StartLine::parse("HTTP/1.1 200 ", HTTP1Kind::response),
            (StartLine{StartLine::Response{"HTTP/1.1", 200, ""}}));
  EXPECT_EQ(StartLine::parse("HTTP/1.1  200 OK", HTTP1Kind::response), std::nullopt);
  EXPECT_EQ(StartLine::parse("http/1.1 200 OK", HTTP1Kind::response), std::nullopt);
  EXPECT_EQ(StartLine::parse("HTTP/1.1 200 OK", HTTP1Kind::request), std::nullopt);
  EXPECT_EQ(StartLine::parse("GET / HTTP/1.1", HTTP1Kind::response), std::nullopt);
  // A tab splits nothing: it stays in the version, which is then no version, or in the method.
  EXPECT_EQ(StartLine::parse("GET / HTTP/1.1\t", HTTP1Kind::request), std::nullopt);
  EXPECT_EQ(StartLine::parse("GET\t/ HTTP/1.1", HTTP1Kind::request), std::nullopt);
  EXPECT_EQ(StartLine::parse("GET /\t HTTP/1.1", HTTP1Kind::request), std::nullopt);
}

TEST(HTTP1ParserStates, FollowAChunkedMessageAsItArrives) {
  using State = HTTP1Parser::State;
  using Case = State::Case;
  const std::vector<std::pair<std::string, State>> steps{
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", State::of(Case::chunkSize)},
      {"5;x=y\r", State::of(Case::chunkSize)},
      {"\n", State::of(Case::chunkData, 5)},
      {"abc", State::of(Case::chunkData, 2)},
      {"de", State::of(Case::chunkDataEnd)},
      {"\r\n", State::of(Case::chunkSize)},
      {"0\r\n", State::of(Case::trailers)},
      {"T: 1\r\n", State::of(Case::trailers)},
      {"\r\n", State::of(Case::head)},
      {"POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\n", State::of(Case::fixed, 3)},
      {"x", State::of(Case::fixed, 2)},
      {"yz", State::of(Case::head)},
  };
  HTTP1Parser parser(HTTP1Parser::Kind::request, 100);
  std::int64_t wire = 0;
  for (const auto& [bytes, state] : steps) {
    parser.feed(testing::wireBytes(bytes));
    wire = parser.state.kind == Case::head ? 0 : wire + static_cast<std::int64_t>(bytes.size());
    EXPECT_EQ(parser.state, state) << "after "
                                   << testing::describe(HTTP1Event::makeBodyData(testing::wireBytes(bytes)));
    EXPECT_EQ(parser.wire, wire) << bytes;
  }
}

}  // namespace
}  // namespace corvane
