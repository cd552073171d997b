// The incremental HTTP/1 parser: a table of byte streams, each fed whole, byte by byte and cut at
// every point, must give the same events, wire counts and final state; then the limits, the body
// capture and the owner's fields.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HTTP1TestSupport.hpp"
#include "corvane/filter/inspector/capture/HTTP1Parser.hpp"

namespace corvane {
namespace {

using testing::describe;
using testing::describeJoined;
using testing::wireBytes;
using Kind = HTTP1Parser::Kind;
using State = HTTP1Parser::State;
using SCase = HTTP1Parser::State::Case;

struct StreamCase {
  const char* name;
  Kind kind;
  std::string bytes;
  std::vector<std::string> events;
  State state;
  // Methods queued in a response parser before feeding.
  std::vector<std::string> methods = {};
  // Close the connection afterwards the way the owner does.
  bool close = false;
  std::string remainder = {};
  std::int64_t bodyLimit = 1024;
};

// The owner's close: finish as complete in untilClose, as cut off in a body state, then stop.
void closeConnection(HTTP1Parser& parser, std::vector<HTTP1Event>& events) {
  switch (parser.state.kind) {
    case SCase::untilClose: parser.finishMessage(true, events); break;
    case SCase::fixed:
    case SCase::chunkSize:
    case SCase::chunkData:
    case SCase::chunkDataEnd:
    case SCase::trailers: parser.finishMessage(false, events); break;
    default: break;
  }
  if (parser.state.kind != SCase::failed) parser.state = State::of(SCase::upgraded);
}

struct Outcome {
  std::vector<std::string> events;
  State state;
  std::string remainder;
};

Outcome run(const StreamCase& c, const std::vector<std::size_t>& cuts) {
  HTTP1Parser parser(c.kind, c.bodyLimit);
  parser.methods = c.methods;
  std::vector<HTTP1Event> events;
  const std::vector<std::uint8_t> bytes = wireBytes(c.bytes);
  // As the owner does: after the upgrade it takes the remainder and keeps later bytes itself.
  std::string afterUpgrade;
  auto feedPiece = [&](std::span<const std::uint8_t> piece) {
    if (parser.state.kind == SCase::upgraded) {
      afterUpgrade.append(piece.begin(), piece.end());
      return;
    }
    parser.feed(piece, events);
    afterUpgrade.append(parser.remainder.begin(), parser.remainder.end());
    parser.remainder.clear();
  };
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    feedPiece(std::span(bytes).subspan(at, cut - at));
    at = cut;
  }
  feedPiece(std::span(bytes).subspan(at));
  const State before = parser.state;
  if (c.close) closeConnection(parser, events);
  return {describeJoined(events), before, afterUpgrade};
}

class HTTP1ParserStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(HTTP1ParserStreams, GiveTheSameEventsHoweverTheyAreCut) {
  const StreamCase& c = GetParam();
  const Outcome whole = run(c, {});
  EXPECT_EQ(whole.events, c.events);
  EXPECT_EQ(whole.state, c.state);
  EXPECT_EQ(whole.remainder, c.remainder);

  std::vector<std::size_t> everyByte;
  for (std::size_t i = 1; i < c.bytes.size(); ++i) everyByte.push_back(i);
  const Outcome bytewise = run(c, everyByte);
  EXPECT_EQ(bytewise.events, c.events) << "byte by byte";
  EXPECT_EQ(bytewise.state, c.state) << "byte by byte";
  EXPECT_EQ(bytewise.remainder, c.remainder) << "byte by byte";

  for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
    const Outcome split = run(c, {cut});
    ASSERT_EQ(split.events, c.events) << "cut at " << cut;
    ASSERT_EQ(split.state, c.state) << "cut at " << cut;
    ASSERT_EQ(split.remainder, c.remainder) << "cut at " << cut;
  }
}

const State idle = State::of(SCase::head);
const State upgraded = State::of(SCase::upgraded);
const State failed = State::of(SCase::failed);

INSTANTIATE_TEST_SUITE_P(
    Requests, HTTP1ParserStreams,
    ::testing::Values(
        StreamCase{"SimpleGet",
                   Kind::request,
                   "GET / HTTP/1.1\r\nHost: a.example\r\n\r\n",
                   {"head GET / HTTP/1.1 [Host=a.example]", "message body=0: wire=35"},
                   idle},
        StreamCase{"BlankLinesBeforeCountInWire",
                   Kind::request,
                   "\r\n\n\r\nGET / HTTP/1.1\r\n\r\n",
                   {"head GET / HTTP/1.1", "message body=0: wire=23"},
                   idle},
        StreamCase{"BareLineFeeds", Kind::request, "GET /x HTTP/1.0\nA: 1\n\n", {"failed bareLineEnding"}, failed},
        StreamCase{"TwoSpacesBetweenParts",
                   Kind::request,
                   "GET  /  HTTP/1.1\r\n\r\n",
                   {"head GET / HTTP/1.1", "message body=0: wire=20"},
                   idle},
        StreamCase{"FixedBody",
                   Kind::request,
                   "POST /f HTTP/1.1\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello",
                   {"head POST /f HTTP/1.1 [Content-Type=text/plain] [Content-Length=5]",
                    "message body=5:hello type=text/plain wire=70"},
                   idle},
        StreamCase{"RepeatedContentLength",
                   Kind::request,
                   "PUT / HTTP/1.1\r\nContent-Length: 5, 5\r\ncontent-length: 5\r\n\r\n12345",
                   {"head PUT / HTTP/1.1 [Content-Length=5, 5] [content-length=5]", "message body=5:12345 wire=64"},
                   idle},
        StreamCase{"ContentLengthZeros",
                   Kind::request,
                   "POST / HTTP/1.1\r\nContent-Length: 00\r\n\r\n",
                   {"head POST / HTTP/1.1 [Content-Length=00]", "message body=0: wire=39"},
                   idle},
        StreamCase{
            "Pipelined",
            Kind::request,
            "GET /1 HTTP/1.1\r\nHost: h\r\n\r\nPOST /2 HTTP/1.1\r\nContent-Length: 2\r\n\r\nokGET /3 HTTP/1.1\r\n\r\n",
            {"head GET /1 HTTP/1.1 [Host=h]", "message body=0: wire=28", "head POST /2 HTTP/1.1 [Content-Length=2]",
             "message body=2:ok wire=41", "head GET /3 HTTP/1.1", "message body=0: wire=19"},
            idle},
        StreamCase{
            "Chunked",
            Kind::request,
            "POST /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r\n0\r\nX-Sum: 9\r\n\r\n",
            {"head POST /c HTTP/1.1 [Transfer-Encoding=chunked]", "message body=5:hello trailer[X-Sum=9] wire=79"},
            idle},
        StreamCase{"ChunkSizeWithTrailingSpace",
                   Kind::request,
                   "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n10 \r\n0123456789abcdef\r\n0\r\n\r\n",
                   {"head POST / HTTP/1.1 [Transfer-Encoding=chunked]", "failed invalidChunk"},
                   failed},
        StreamCase{"ChunkSizeWithSpaceBeforeExtension",
                   Kind::request,
                   "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n10 ;a=b\r\n0123456789abcdef\r\n0\r\n\r\n",
                   {"head POST / HTTP/1.1 [Transfer-Encoding=chunked]", "message body=16:0123456789abcdef wire=79"},
                   idle},
        StreamCase{
            "GzipThenChunked",
            Kind::request,
            "POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\nContent-Length: x\r\n\r\n1\r\nz\r\n0\r\n\r\n",
            {"failed lengthWithTransferEncoding"},
            failed},
        StreamCase{"GzipThenChunkedAlone",
                   Kind::request,
                   "POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n1\r\nz\r\n0\r\n\r\n",
                   {"head POST / HTTP/1.1 [Transfer-Encoding=gzip, chunked]", "message body=1:z wire=64"},
                   idle},
        StreamCase{"FoldedHeader",
                   Kind::request,
                   "GET / HTTP/1.1\r\nX-A: one\r\n  two \r\n\r\n",
                   {"failed foldedHeader"},
                   failed},
        StreamCase{"Connect",
                   Kind::request,
                   "CONNECT a.example:443 HTTP/1.1\r\n\r\n\x16\x03\x01",
                   {"head CONNECT a.example:443 HTTP/1.1", "message body=0: wire=34", "upgraded"},
                   upgraded,
                   {},
                   false,
                   "\x16\x03\x01"},
        StreamCase{"ExpectContinueBody",
                   Kind::request,
                   "PUT /u HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\nabc",
                   {"head PUT /u HTTP/1.1 [Expect=100-continue] [Content-Length=3]", "message body=3:abc wire=63"},
                   idle},
        StreamCase{"CutOffBodyAtClose",
                   Kind::request,
                   "POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc",
                   {"head POST / HTTP/1.1 [Content-Length=10]", "message body=3:abc wire=42 cut"},
                   State::of(SCase::fixed, 7),
                   {},
                   true},
        StreamCase{"CutOffChunkedAtClose",
                   Kind::request,
                   "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab",
                   {"head POST / HTTP/1.1 [Transfer-Encoding=chunked]", "message body=2:ab wire=52 cut"},
                   State::of(SCase::chunkData, 3),
                   {},
                   true},
        StreamCase{"HeadInProgressAtCloseReportsNothing", Kind::request, "GET / HTTP/1.1\r\nHost:", {}, idle, {}, true},
        StreamCase{"ChunkedThenGzipRequestFails",
                   Kind::request,
                   "POST / HTTP/1.1\r\nTransfer-Encoding: chunked, gzip\r\n\r\n",
                   {"failed unsupportedTransferEncoding"},
                   failed},
        StreamCase{"TwoPartRequestLine", Kind::request, "GET /\r\n\r\n", {"failed malformedStartLine"}, failed},
        StreamCase{
            "FourPartRequestLine", Kind::request, "GET / x HTTP/1.1\r\n\r\n", {"failed malformedStartLine"}, failed},
        StreamCase{"MethodWithAtSign", Kind::request, "G@T / HTTP/1.1\r\n\r\n", {"failed malformedStartLine"}, failed},
        StreamCase{"Http2Version", Kind::request, "GET / HTTP/2\r\n\r\n", {"failed malformedStartLine"}, failed},
        StreamCase{"TabIsNoSeparator", Kind::request, "GET\t/ HTTP/1.1\r\n\r\n", {"failed malformedStartLine"}, failed},
        StreamCase{
            "FirstHeaderFolded", Kind::request, "GET / HTTP/1.1\r\n X: 1\r\n\r\n", {"failed malformedHeader"}, failed},
        StreamCase{
            "SpaceBeforeColon", Kind::request, "GET / HTTP/1.1\r\nX-A : 1\r\n\r\n", {"failed malformedHeader"}, failed},
        StreamCase{"HeaderWithoutColon",
                   Kind::request,
                   "GET / HTTP/1.1\r\nnonsense\r\n\r\nGET / HTTP/1.1\r\n\r\n",
                   {"failed malformedHeader"},
                   failed},
        StreamCase{"DifferentLengths",
                   Kind::request,
                   "POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n",
                   {"failed invalidContentLength"},
                   failed},
        StreamCase{"SignedLength",
                   Kind::request,
                   "POST / HTTP/1.1\r\nContent-Length: +5\r\n\r\n",
                   {"failed invalidContentLength"},
                   failed},
        StreamCase{"NegativeLength",
                   Kind::request,
                   "POST / HTTP/1.1\r\nContent-Length: -5\r\n\r\n",
                   {"failed invalidContentLength"},
                   failed},
        StreamCase{"LengthWithLetter",
                   Kind::request,
                   "POST / HTTP/1.1\r\nContent-Length: 5a\r\n\r\n",
                   {"failed invalidContentLength"},
                   failed},
        StreamCase{"Length19Digits",
                   Kind::request,
                   "POST / HTTP/1.1\r\nContent-Length: 1000000000000000000\r\n\r\n",
                   {"failed invalidContentLength"},
                   failed},
        StreamCase{"ChunkSizeHexPrefix",
                   Kind::request,
                   "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0x10\r\n",
                   {"head POST / HTTP/1.1 [Transfer-Encoding=chunked]", "failed invalidChunk"},
                   failed},
        StreamCase{"EmptyChunkSize",
                   Kind::request,
                   "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n\r\n",
                   {"head POST / HTTP/1.1 [Transfer-Encoding=chunked]", "failed invalidChunk"},
                   failed},
        StreamCase{"ChunkSize16Digits",
                   Kind::request,
                   "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0000000000000001\r\n",
                   {"head POST / HTTP/1.1 [Transfer-Encoding=chunked]", "failed invalidChunk"},
                   failed},
        StreamCase{"ChunkDataNotEnded",
                   Kind::request,
                   "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabX\r\n",
                   {"head POST / HTTP/1.1 [Transfer-Encoding=chunked]", "failed invalidChunk"},
                   failed},
        StreamCase{"BadTrailerLinesDropped",
                   Kind::request,
                   "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nno colon\r\nA: 1\r\n\r\n",
                   {"head POST / HTTP/1.1 [Transfer-Encoding=chunked]", "message body=0: trailer[A=1] wire=68"},
                   idle}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Responses, HTTP1ParserStreams,
    ::testing::Values(
        StreamCase{"StatusWithoutReason",
                   Kind::response,
                   "HTTP/1.1 200\r\nContent-Length: 0\r\n\r\n",
                   {"head HTTP/1.1 200  [Content-Length=0]", "message body=0: wire=35"},
                   idle},
        StreamCase{"ReasonOfTwoWords",
                   Kind::response,
                   "HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nno",
                   {"head HTTP/1.1 404 Not Found [Content-Length=2]", "message body=2:no wire=47"},
                   idle},
        StreamCase{"UntilCloseAtClose",
                   Kind::response,
                   "HTTP/1.0 200 OK\r\n\r\npart one, part two",
                   {"head HTTP/1.0 200 OK", "message body=18:part one, part two wire=37"},
                   State::of(SCase::untilClose),
                   {"GET"},
                   true},
        StreamCase{"UntilCloseWithoutClose",
                   Kind::response,
                   "HTTP/1.0 200 OK\r\n\r\nbytes",
                   {"head HTTP/1.0 200 OK"},
                   State::of(SCase::untilClose)},
        StreamCase{"ChunkedThenGzipResponseUntilClose",
                   Kind::response,
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\n\r\nzz",
                   {"head HTTP/1.1 200 OK [Transfer-Encoding=chunked, gzip]", "message body=2:zz wire=55"},
                   State::of(SCase::untilClose),
                   {},
                   true},
        StreamCase{
            "ContinueThenOk",
            Kind::response,
            "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nk",
            {"interim HTTP/1.1 100 Continue", "head HTTP/1.1 200 OK [Content-Length=1]", "message body=1:k wire=39"},
            idle,
            {"PUT"}},
        StreamCase{"ContinueLeavesTheMethodQueued",
                   Kind::response,
                   "HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n",
                   {"interim HTTP/1.1 103 Early Hints [Link=</a>]", "head HTTP/1.1 200 OK [Content-Length=9]",
                    "message body=0: wire=38"},
                   idle,
                   {"HEAD"}},
        StreamCase{"HeadAnswerHasNoBody",
                   Kind::response,
                   "HTTP/1.1 200 OK\r\nContent-Length: 1234\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nab",
                   {"head HTTP/1.1 200 OK [Content-Length=1234]", "message body=0: wire=41",
                    "head HTTP/1.1 200 OK [Content-Length=2]", "message body=2:ab wire=40"},
                   idle,
                   {"HEAD", "GET"}},
        StreamCase{"NoContentAndNotModified",
                   Kind::response,
                   "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\nHTTP/1.1 304 Not Modified\r\n\r\n",
                   {"head HTTP/1.1 204 No Content [Content-Length=5]", "message body=0: wire=46",
                    "head HTTP/1.1 304 Not Modified", "message body=0: wire=29"},
                   idle},
        StreamCase{"SwitchingProtocols",
                   Kind::response,
                   "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n\x81\x02hi",
                   {"head HTTP/1.1 101 Switching Protocols [Upgrade=websocket]", "message body=0: wire=56", "upgraded"},
                   upgraded,
                   {"GET"},
                   false,
                   "\x81\x02hi"},
        StreamCase{"ConnectEstablished",
                   Kind::response,
                   "HTTP/1.1 200 Connection Established\r\n\r\ntls",
                   {"head HTTP/1.1 200 Connection Established", "message body=0: wire=39", "upgraded"},
                   upgraded,
                   {"CONNECT"},
                   false,
                   "tls"},
        StreamCase{"ConnectRefused",
                   Kind::response,
                   "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n",
                   {"head HTTP/1.1 407 Proxy Authentication Required [Content-Length=0]", "message body=0: wire=65"},
                   idle,
                   {"CONNECT"}},
        StreamCase{"ChunkedResponseWithTrailers",
                   Kind::response,
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: application/json\r\n\r\n"
                   "3\r\n{\"a\r\n4\r\n\":1}\r\n0\r\nGrpc-Status: 0\r\nX-T:  v \r\n\r\n",
                   {"head HTTP/1.1 200 OK [Transfer-Encoding=chunked] [Content-Type=application/json]",
                    "message body=7:{\"a\":1} type=application/json trailer[Grpc-Status=0] trailer[X-T=v] wire=127"},
                   idle},
        StreamCase{
            "EventStreamSlices",
            Kind::response,
            "HTTP/1.1 200 OK\r\nContent-Type: Text/Event-Stream; charset=utf-8\r\n\r\ndata: 1\n\ndata: 2\n\n",
            {"head HTTP/1.1 200 OK [Content-Type=Text/Event-Stream; charset=utf-8]", "data data: 1\n\ndata: 2\n\n"},
            State::of(SCase::untilClose)},
        StreamCase{"GzipEventStreamNotStreamed",
                   Kind::response,
                   "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nContent-Encoding: gzip\r\nContent-Length: "
                   "3\r\n\r\nabc",
                   {"head HTTP/1.1 200 OK [Content-Type=text/event-stream] [Content-Encoding=gzip] [Content-Length=3]",
                    "message body=3:abc type=text/event-stream wire=98"},
                   idle},
        StreamCase{"StatusTwoDigits", Kind::response, "HTTP/1.1 20 OK\r\n\r\n", {"failed malformedStartLine"}, failed},
        StreamCase{
            "StatusFourDigits", Kind::response, "HTTP/1.1 2000 OK\r\n\r\n", {"failed malformedStartLine"}, failed},
        StreamCase{"StatusLetters", Kind::response, "HTTP/1.1 abc OK\r\n\r\n", {"failed malformedStartLine"}, failed},
        StreamCase{"StatusBelow100", Kind::response, "HTTP/1.1 099 OK\r\n\r\n", {"failed malformedStartLine"}, failed},
        StreamCase{"VersionOnly", Kind::response, "HTTP/1.1\r\n\r\n", {"failed malformedStartLine"}, failed},
        StreamCase{"NotHttp", Kind::response, "SSH-2.0-OpenSSH\r\n\r\n", {"failed malformedStartLine"}, failed},
        StreamCase{"InvalidLengthWithoutTransferEncoding",
                   Kind::response,
                   "HTTP/1.1 200 OK\r\nContent-Length: 1.5\r\n\r\n",
                   {"failed invalidContentLength"},
                   failed}),
    [](const auto& info) { return std::string(info.param.name); });

// Forms a server may frame differently from us: each is refused before any head is reported, so
// nothing the server may not have seen is logged; the valid neighbours still parse.
const std::string chunkedHead = "POST /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
const std::string chunkedHeadEvent = "head POST /c HTTP/1.1 [Transfer-Encoding=chunked]";

INSTANTIATE_TEST_SUITE_P(
    Smuggling, HTTP1ParserStreams,
    ::testing::Values(
        StreamCase{"LengthAlone",
                   Kind::request,
                   "POST /c HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello",
                   {"head POST /c HTTP/1.1 [Content-Length=5]", "message body=5:hello wire=44"},
                   idle},
        StreamCase{"ChunkedAlone",
                   Kind::request,
                   chunkedHead + "5\r\nhello\r\n0\r\n\r\n",
                   {chunkedHeadEvent, "message body=5:hello wire=63"},
                   idle},
        StreamCase{"ChunkedWithExtensionAndTrailers",
                   Kind::request,
                   chunkedHead + "5;a=\"x\"\r\nhello\r\n0\r\nT: 1\r\nU: 2\r\n\r\n",
                   {chunkedHeadEvent, "message body=5:hello trailer[T=1] trailer[U=2] wire=81"},
                   idle},
        StreamCase{"TabInsideAValue",
                   Kind::request,
                   "GET / HTTP/1.1\r\nX: a\tb\r\n\r\n",
                   {"head GET / HTTP/1.1 [X=a\tb]", "message body=0: wire=26"},
                   idle},
        StreamCase{"ChunkedThenLengthHidesARequest",
                   Kind::request,
                   "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 4\r\n\r\n0\r\n\r\n"
                   "GET /fake-logged HTTP/1.1\r\n\r\n",
                   {"failed lengthWithTransferEncoding"},
                   failed},
        StreamCase{"LengthThenChunked",
                   Kind::request,
                   "POST / HTTP/1.1\r\nContent-Length: 35\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
                   {"failed lengthWithTransferEncoding"},
                   failed},
        StreamCase{"EmptyTransferEncodingWithLength",
                   Kind::request,
                   "POST / HTTP/1.1\r\nTransfer-Encoding:\r\nContent-Length: 3\r\n\r\nabc",
                   {"failed lengthWithTransferEncoding"},
                   failed},
        StreamCase{"EmptyTransferEncoding",
                   Kind::request,
                   "POST / HTTP/1.1\r\nTransfer-Encoding: \r\n\r\n",
                   {"failed unsupportedTransferEncoding"},
                   failed},
        StreamCase{"IdentityAfterChunked",
                   Kind::request,
                   "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n\r\n",
                   {"failed unsupportedTransferEncoding"},
                   failed},
        StreamCase{"ChunkedTwice",
                   Kind::request,
                   "POST / HTTP/1.1\r\nTransfer-Encoding: chunked, chunked\r\n\r\n",
                   {"failed unsupportedTransferEncoding"},
                   failed},
        StreamCase{"ChunkedInHttp10",
                   Kind::request,
                   "POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n",
                   {"failed unsupportedTransferEncoding"},
                   failed},
        StreamCase{"DifferingLengthsInOneHeader",
                   Kind::request,
                   "POST / HTTP/1.1\r\nContent-Length: 5, 6\r\n\r\n",
                   {"failed invalidContentLength"},
                   failed},
        StreamCase{"FoldedTransferEncoding",
                   Kind::request,
                   "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\tchunked\r\nContent-Length: 1\r\n\r\nx",
                   {"failed foldedHeader"},
                   failed},
        StreamCase{"BareLineFeedInStartLine",
                   Kind::request,
                   "GET /fake-logged HTTP/1.1\nHost: a\r\n\r\n",
                   {"failed bareLineEnding"},
                   failed},
        StreamCase{"BareLineFeedBetweenHeaders",
                   Kind::request,
                   "POST / HTTP/1.1\r\nX: 1\nContent-Length: 3\r\n\r\nabc",
                   {"failed bareLineEnding"},
                   failed},
        StreamCase{"BareCarriageReturnBetweenHeaders",
                   Kind::request,
                   "POST / HTTP/1.1\r\nX: 1\rContent-Length: 3\r\n\r\nabc",
                   {"failed bareLineEnding"},
                   failed},
        StreamCase{"HeadEndedByBareLineFeed",
                   Kind::request,
                   "GET / HTTP/1.1\r\nHost: a\n\r\n",
                   {"failed bareLineEnding"},
                   failed},
        StreamCase{"SpaceBeforeColonOfTransferEncoding",
                   Kind::request,
                   "POST / HTTP/1.1\r\nTransfer-Encoding : chunked\r\nContent-Length: 3\r\n\r\nabc",
                   {"failed malformedHeader"},
                   failed},
        StreamCase{"TabBeforeColonOfLength",
                   Kind::request,
                   "POST / HTTP/1.1\r\nContent-Length\t: 3\r\n\r\nabc",
                   {"failed malformedHeader"},
                   failed},
        StreamCase{
            "ChunkSizeNotHex", Kind::request, chunkedHead + "g\r\n", {chunkedHeadEvent, "failed invalidChunk"}, failed},
        StreamCase{"ChunkSizeOverflowing",
                   Kind::request,
                   chunkedHead + "10000000000000000\r\n",
                   {chunkedHeadEvent, "failed invalidChunk"},
                   failed},
        StreamCase{"ChunkSizeWithLeadingSpace",
                   Kind::request,
                   chunkedHead + " 5\r\nhello\r\n0\r\n\r\n",
                   {chunkedHeadEvent, "failed invalidChunk"},
                   failed},
        StreamCase{"ChunkExtensionEndedByBareLineFeed",
                   Kind::request,
                   chunkedHead + "5;a\nhello\r\n0\r\n\r\n",
                   {chunkedHeadEvent, "failed bareLineEnding"},
                   failed},
        StreamCase{"ChunkExtensionWithBareCarriageReturn",
                   Kind::request,
                   chunkedHead + "5;a\rb\r\nhello\r\n0\r\n\r\n",
                   {chunkedHeadEvent, "failed bareLineEnding"},
                   failed},
        StreamCase{"ChunkDataEndedByBareLineFeed",
                   Kind::request,
                   chunkedHead + "5\r\nhello\n0\r\n\r\n",
                   {chunkedHeadEvent, "failed bareLineEnding"},
                   failed},
        StreamCase{"LastChunkEndedByBareLineFeed",
                   Kind::request,
                   chunkedHead + "0\n\r\n",
                   {chunkedHeadEvent, "failed bareLineEnding"},
                   failed},
        StreamCase{"TrailerEndedByBareLineFeed",
                   Kind::request,
                   chunkedHead + "0\r\nT: 1\n\r\n",
                   {chunkedHeadEvent, "failed bareLineEnding"},
                   failed},
        StreamCase{"ResponseWithLengthAndChunked",
                   Kind::response,
                   "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
                   {"failed lengthWithTransferEncoding"},
                   failed},
        StreamCase{"NotModifiedWithBothHasNoBodyToFrame",
                   Kind::response,
                   "HTTP/1.1 304 Not Modified\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n",
                   {"head HTTP/1.1 304 Not Modified [Transfer-Encoding=chunked] [Content-Length=5]",
                    "message body=0: wire=76"},
                   idle},
        StreamCase{"FoldedResponseHeader",
                   Kind::response,
                   "HTTP/1.1 200 OK\r\nX: a\r\n b\r\nContent-Length: 0\r\n\r\n",
                   {"failed foldedHeader"},
                   failed},
        StreamCase{"BareLineFeedInStatusLine",
                   Kind::response,
                   "HTTP/1.1 200 OK\nContent-Length: 0\r\n\r\n",
                   {"failed bareLineEnding"},
                   failed}),
    [](const auto& info) { return std::string(info.param.name); });

// Bytes a server refuses, or reads at other places, in a start line or a field: control bytes,
// a target of no request form, a version with more after its digit, an empty length, a coding
// that is no token. Each is refused; the valid neighbours parse. A CONNECT's tunnel begins right
// after its head, whatever framing the head declares.
template <std::size_t N>
std::string withNul(const char (&text)[N]) {
  return std::string(text, N - 1);
}

INSTANTIATE_TEST_SUITE_P(
    StrictHeads, HTTP1ParserStreams,
    ::testing::Values(
        StreamCase{"NulInFieldValue",
                   Kind::request,
                   withNul("GET / HTTP/1.1\r\nX: a\0b\r\n\r\n"),
                   {"failed malformedHeader"},
                   failed},
        StreamCase{"ControlByteInFieldValue",
                   Kind::request,
                   "GET / HTTP/1.1\r\nX: a\x19"
                   "b\r\n\r\n",
                   {"failed malformedHeader"},
                   failed},
        StreamCase{"DeleteInResponseFieldValue",
                   Kind::response,
                   "HTTP/1.1 200 OK\r\nX: a\x7f\r\nContent-Length: 0\r\n\r\n",
                   {"failed malformedHeader"},
                   failed},
        StreamCase{"TabInFieldValue",
                   Kind::request,
                   "GET / HTTP/1.1\r\nX: a\tb\r\n\r\n",
                   {"head GET / HTTP/1.1 [X=a\tb]", "message body=0: wire=26"},
                   idle},
        StreamCase{"ControlByteInTarget",
                   Kind::request,
                   "GET /a\x01b HTTP/1.1\r\n\r\n",
                   {"failed malformedStartLine"},
                   failed},
        StreamCase{"TargetOfNoForm", Kind::request, "GET abc HTTP/1.1\r\n\r\n", {"failed malformedStartLine"}, failed},
        StreamCase{"TargetSchemeWithoutAuthority",
                   Kind::request,
                   "GET urn:x/y HTTP/1.1\r\n\r\n",
                   {"failed malformedStartLine"},
                   failed},
        StreamCase{"AbsoluteTarget",
                   Kind::request,
                   "GET http://a.example/x HTTP/1.1\r\n\r\n",
                   {"head GET http://a.example/x HTTP/1.1", "message body=0: wire=35"},
                   idle},
        StreamCase{"AsteriskTarget",
                   Kind::request,
                   "OPTIONS * HTTP/1.1\r\n\r\n",
                   {"head OPTIONS * HTTP/1.1", "message body=0: wire=22"},
                   idle},
        StreamCase{"ConnectWithoutPort",
                   Kind::request,
                   "CONNECT a.example HTTP/1.1\r\n\r\n",
                   {"failed malformedStartLine"},
                   failed},
        StreamCase{"ConnectToHighBytes",
                   Kind::request,
                   "CONNECT a\xc3\xa9.example:443 HTTP/1.1\r\n\r\n",
                   {"failed malformedStartLine"},
                   failed},
        StreamCase{"ConnectToBracketedAddress",
                   Kind::request,
                   "CONNECT [2001:db8::1]:443 HTTP/1.1\r\n\r\n",
                   {"head CONNECT [2001:db8::1]:443 HTTP/1.1", "message body=0: wire=38", "upgraded"},
                   upgraded},
        StreamCase{"VersionWithMoreAfterItsDigit",
                   Kind::request,
                   "GET / HTTP/1.1x\r\n\r\n",
                   {"failed malformedStartLine"},
                   failed},
        StreamCase{"ResponseVersionWithTwoDigits",
                   Kind::response,
                   "HTTP/1.10 200 OK\r\nContent-Length: 0\r\n\r\n",
                   {"failed malformedStartLine"},
                   failed},
        StreamCase{"EmptyLength",
                   Kind::request,
                   "POST / HTTP/1.1\r\nContent-Length: \r\n\r\nGET /x HTTP/1.1\r\n\r\n",
                   {"failed invalidContentLength"},
                   failed},
        StreamCase{"CodingThatIsNoToken",
                   Kind::request,
                   "POST / HTTP/1.1\r\nTransfer-Encoding: g\"zip, chunked\r\n\r\n0\r\n\r\n",
                   {"failed unsupportedTransferEncoding"},
                   failed},
        StreamCase{"ConnectWithLengthTunnelsWhatFollows",
                   Kind::request,
                   "CONNECT h:443 HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello",
                   {"head CONNECT h:443 HTTP/1.1 [Content-Length=5]", "message body=0: wire=45", "upgraded"},
                   upgraded,
                   {},
                   false,
                   "hello"},
        StreamCase{"ConnectWithInvalidLength",
                   Kind::request,
                   "CONNECT h:443 HTTP/1.1\r\nContent-Length: x\r\n\r\n",
                   {"failed invalidContentLength"},
                   failed}),
    [](const auto& info) { return std::string(info.param.name); });

// Heads near the edges of a line's reading: colons and white space inside values, empty values,
// every token separator a name may hold, more headers than are reserved for, a carriage return
// that ends no line, and a line feed or fold right where a header would start.
INSTANTIATE_TEST_SUITE_P(
    HeadLines, HTTP1ParserStreams,
    ::testing::Values(
        StreamCase{"ColonsAndWhiteSpaceInValues",
                   Kind::request,
                   "GET / HTTP/1.1\r\nHost: a.example:8080\r\nX-Time: 12:30:05\r\nX-Empty:\r\nX-Blank: \t \r\n"
                   "X-Inner:  a \t b: c  \r\nX-Colon::\r\n\r\n",
                   {"head GET / HTTP/1.1 [Host=a.example:8080] [X-Time=12:30:05] [X-Empty=] [X-Blank=] "
                    "[X-Inner=a \t b: c] [X-Colon=:]",
                    "message body=0: wire=114"},
                   idle},
        StreamCase{"NameOfEveryTokenSymbol",
                   Kind::request,
                   "GET / HTTP/1.1\r\n!#$%&'*+-.^_`|~09azAZ: v\r\n\r\n",
                   {"head GET / HTTP/1.1 [!#$%&'*+-.^_`|~09azAZ=v]", "message body=0: wire=44"},
                   idle},
        StreamCase{"SeventeenHeadersAndALength",
                   Kind::request,
                   "POST / HTTP/1.1\r\nA1: 1\r\nA2: 2\r\nA3: 3\r\nA4: 4\r\nA5: 5\r\nA6: 6\r\nA7: 7\r\nA8: 8\r\n"
                   "A9: 9\r\nB0: 10\r\nB1: 11\r\nB2: 12\r\nB3: 13\r\nB4: 14\r\nB5: 15\r\nB6: 16\r\n"
                   "content-LENGTH: 2\r\n\r\nok",
                   {"head POST / HTTP/1.1 [A1=1] [A2=2] [A3=3] [A4=4] [A5=5] [A6=6] [A7=7] [A8=8] [A9=9] [B0=10] "
                    "[B1=11] [B2=12] [B3=13] [B4=14] [B5=15] [B6=16] [content-LENGTH=2]",
                    "message body=2:ok wire=159"},
                   idle},
        StreamCase{
            "ContentTypeOfAnyCaseIsTheBodysType",
            Kind::response,
            "HTTP/1.1 200 OK\r\ncontent-type: text/plain\r\nCONTENT-TYPE: text/html\r\nContent-Length: 1\r\n\r\nx",
            {"head HTTP/1.1 200 OK [content-type=text/plain] [CONTENT-TYPE=text/html] [Content-Length=1]",
             "message body=1:x type=text/plain wire=90"},
            idle},
        StreamCase{"TransferEncodingOfAnyCaseWithLength",
                   Kind::request,
                   "POST / HTTP/1.1\r\ntransfer-encoding: chunked\r\nContent-length: 1\r\n\r\n",
                   {"failed lengthWithTransferEncoding"},
                   failed},
        StreamCase{"CarriageReturnBeforeTheBlankLine",
                   Kind::request,
                   "GET / HTTP/1.1\r\nX: 1\r\n\rX: 2\r\n\r\n",
                   {"failed bareLineEnding"},
                   failed},
        StreamCase{"CarriageReturnInStartLine",
                   Kind::response,
                   "HTTP/1.1 200 O\rK\r\n\r\n",
                   {"failed bareLineEnding"},
                   failed},
        StreamCase{"LineFeedWhereANameStarts",
                   Kind::request,
                   "GET / HTTP/1.1\r\nX: 1\r\n\nY: 2\r\n\r\n",
                   {"failed bareLineEnding"},
                   failed},
        StreamCase{"FoldAfterTheFirstHeader",
                   Kind::request,
                   "GET / HTTP/1.1\r\nX: 1\r\n\t2\r\n\r\n",
                   {"failed foldedHeader"},
                   failed},
        StreamCase{"WhiteSpaceBeforeTheFirstHeader",
                   Kind::request,
                   "GET / HTTP/1.1\r\n X: 1\r\n\r\n",
                   {"failed malformedHeader"},
                   failed},
        StreamCase{"EmptyName", Kind::request, "GET / HTTP/1.1\r\n: 1\r\n\r\n", {"failed malformedHeader"}, failed}),
    [](const auto& info) { return std::string(info.param.name); });

std::vector<HTTP1Event> feed(HTTP1Parser& parser, std::string_view text) { return parser.feed(wireBytes(text)); }

TEST(HTTP1Parser, AnEmptyInputChangesNothing) {
  HTTP1Parser parser(Kind::request, 10);
  EXPECT_TRUE(feed(parser, "").empty());
  EXPECT_EQ(parser.state, idle);
  EXPECT_EQ(parser.retainedBytes(), 0);
  EXPECT_EQ(parser.wire, 0);
}

std::string headOfSize(std::size_t size) {
  std::string head = "GET / HTTP/1.1\r\nX-Fill: ";
  head += std::string(size - head.size() - 4, 'a');
  head += "\r\n\r\n";
  return head;
}

TEST(HTTP1Parser, AHeadOf65536BytesIsAcceptedOneMoreFailsEvenOnItsLastLineFeed) {
  for (std::size_t pieces : {std::size_t{1}, std::size_t{7}}) {
    const std::string fits = headOfSize(65'536);
    HTTP1Parser accepted(Kind::request, 0);
    std::vector<HTTP1Event> events;
    const auto bytes = wireBytes("\r\n\r\n" + fits);  // skipped blank lines are not counted
    for (std::size_t at = 0; at < bytes.size(); at += bytes.size() / pieces + 1) {
      accepted.feed(std::span(bytes).subspan(at, std::min(bytes.size() - at, bytes.size() / pieces + 1)), events);
    }
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].message().wireBytes, 65'540);

    HTTP1Parser refused(Kind::request, 0);
    const auto over = feed(refused, headOfSize(65'537));
    ASSERT_EQ(over.size(), 1u);
    EXPECT_EQ(describe(over[0]), "failed headTooLarge");
  }
}

TEST(HTTP1Parser, AHeadNeverEndingFailsAtByte65537) {
  HTTP1Parser parser(Kind::request, 0);
  EXPECT_TRUE(feed(parser, std::string(65'536, 'G')).empty());
  EXPECT_EQ(parser.retainedBytes(), 65'536);
  const auto events = feed(parser, "G");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(describe(events[0]), "failed headTooLarge");
  EXPECT_EQ(parser.retainedBytes(), 0);
}

TEST(HTTP1Parser, TrailersPastTheLimitFailAndKeepNothingOfTheMessage) {
  // A captured body, the 64 trailers kept and the counted trailer bytes are all let go on failing.
  const std::string head = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n";
  std::string within;
  for (int i = 0; within.size() + 504 <= 65'536; ++i)
    within += "T" + std::to_string(i) + ": " + std::string(498 - std::to_string(i).size(), 'v') + "\r\n";
  const std::string over = "Past: " + std::string(1'000, 'p') + "\r\n";
  for (std::size_t piece : {std::size_t{1}, std::size_t{4'096}, std::size_t{1'000'000}}) {
    HTTP1Parser parser(Kind::request, 1'024);
    std::vector<HTTP1Event> events;
    auto feedInPieces = [&](const std::string& text) {
      const auto bytes = wireBytes(text);
      for (std::size_t at = 0; at < bytes.size(); at += piece) {
        parser.feed(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)), events);
      }
    };
    feedInPieces(head + within);
    ASSERT_EQ(events.size(), 1u) << "piece " << piece;
    EXPECT_EQ(parser.state, State::of(SCase::trailers));
    EXPECT_EQ(parser.retainedBytes(), 5 + static_cast<std::int64_t>(within.size()));
    EXPECT_EQ(parser.trailers.size(), 64u);

    feedInPieces(over + "\r\n");
    ASSERT_EQ(events.size(), 2u) << "piece " << piece;
    EXPECT_EQ(describe(events[1]), "failed headTooLarge");
    EXPECT_EQ(parser.state, failed);
    EXPECT_EQ(parser.retainedBytes(), 0) << "piece " << piece;
    EXPECT_TRUE(parser.trailers.empty());
    EXPECT_TRUE(parser.captured.empty());
  }
}

TEST(HTTP1Parser, ChunkLinesAreLimitedTo8192BytesBeforeTheirLineFeed) {
  const std::string head = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  HTTP1Parser fits(Kind::request, 0);
  // A chunk extension fills the size line: its carriage return counts toward the limit.
  const std::string longLine = "5;" + std::string(8'189, 'e') + "\r\n";  // 8,192 bytes before LF
  auto events = feed(fits, head + longLine + "hello\r\n0\r\n\r\n");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].message().body.size, 5);

  HTTP1Parser over(Kind::request, 0);
  events = feed(over, head + "5;" + std::string(8'190, 'e') + "\r\n");
  EXPECT_EQ(describe(events.back()), "failed invalidChunk");

  HTTP1Parser trailer(Kind::request, 0);
  events = feed(trailer, head + "0\r\nX: " + std::string(8'190, 't') + "\n");
  EXPECT_EQ(describe(events.back()), "failed invalidChunk");
}

TEST(HTTP1Parser, TrailersKeepSixtyFourAndFailPast65536Bytes) {
  const std::string head = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n";
  std::string many;
  for (int i = 0; i < 70; ++i) many += "T" + std::to_string(i) + ": v\r\n";
  HTTP1Parser parser(Kind::request, 0);
  auto events = feed(parser, head + many + "\r\n");
  ASSERT_EQ(events.size(), 2u);
  ASSERT_EQ(events[1].message().trailers.size(), 64u);
  EXPECT_EQ(events[1].message().trailers.back().name, "T63");

  // Eight lines of 8,190 bytes count 8 × 8,192 = 65,536: still allowed; one byte more fails.
  std::string full;
  for (int i = 0; i < 8; ++i) full += "X: " + std::string(8'187, 'v') + "\r\n";
  HTTP1Parser atLimit(Kind::request, 0);
  events = feed(atLimit, head + full + "\r\n");
  EXPECT_EQ(events.back().kind, HTTP1Event::Case::message);

  HTTP1Parser past(Kind::request, 0);
  events = feed(past, head + full + "Y\r\n\r\n");
  EXPECT_EQ(describe(events.back()), "failed headTooLarge");
}

TEST(HTTP1Parser, CapturesAtMostTheBodyLimitButCountsEveryByte) {
  const std::string body(5'000, 'b');
  HTTP1Parser limited(Kind::response, 1'024);
  auto events = feed(limited, "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + body.substr(0, 1'000));
  EXPECT_EQ(limited.retainedBytes(), 1'000);
  auto rest = feed(limited, body.substr(1'000));
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].message().body.size, 5'000);
  EXPECT_EQ(rest[0].message().body.data.size(), 1'024u);
  EXPECT_EQ(limited.retainedBytes(), 0);

  HTTP1Parser none(Kind::response, 0);
  events = feed(none, "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + body);
  EXPECT_EQ(events.back().message().body.size, 5'000);
  EXPECT_TRUE(events.back().message().body.data.empty());
}

TEST(HTTP1Parser, EventStreamSlicesAreStillCapturedAndRequestsNeverStream) {
  HTTP1Parser parser(Kind::response, 4);
  auto events = feed(parser, "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\ndata: x\n\n");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(describe(events[1]), "data data: x\n\n");
  EXPECT_EQ(parser.captured, wireBytes("data"));

  HTTP1Parser request(Kind::request, 4);
  events = feed(request, "POST / HTTP/1.1\r\nContent-Type: text/event-stream\r\nContent-Length: 2\r\n\r\nab");
  for (const auto& e : events) EXPECT_NE(e.kind, HTTP1Event::Case::bodyData);
}

TEST(HTTP1Parser, MessagesWithoutTheirHeadDifferOnlyInThatHead) {
  struct Input {
    Kind kind;
    std::string bytes;
    std::vector<std::string> methods = {};
  };
  const std::vector<Input> inputs{
      {Kind::request, "GET /a HTTP/1.1\r\nHost: h\r\n\r\nPOST /b HTTP/1.1\r\nContent-Length: 2\r\n\r\nhi"},
      {Kind::request,
       "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Type: text/plain\r\n\r\n"
       "3\r\nabc\r\n0\r\nT: 1\r\n\r\n"},
      {Kind::response,
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\ndata: x\n\n",
       {"GET"}},
      {Kind::response, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\nrest", {"GET"}},
      {Kind::request, "GET / HTTP/1.1\r\nContent-Length: x\r\n\r\n"},
  };
  for (const Input& input : inputs) {
    HTTP1Parser keeping(input.kind, 1'024);
    HTTP1Parser lending(input.kind, 1'024);
    keeping.methods = input.methods;
    lending.methods = input.methods;
    lending.messagesKeepHead = false;
    std::vector<HTTP1Event> kept = feed(keeping, input.bytes);
    std::vector<HTTP1Event> lent = feed(lending, input.bytes);
    closeConnection(keeping, kept);
    closeConnection(lending, lent);
    ASSERT_EQ(lent.size(), kept.size()) << input.bytes;
    int messages = 0;
    const HTTP1Event* lastHead = nullptr;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (lent[i].kind == HTTP1Event::Case::head) lastHead = &lent[i];
      if (kept[i].kind == HTTP1Event::Case::message) {
        ++messages;
        ASSERT_EQ(lent[i].kind, HTTP1Event::Case::message);
        EXPECT_EQ(lent[i].message().head, HTTP1Head{}) << input.bytes;
        // Its head event carried the head the keeping parser's message holds.
        ASSERT_NE(lastHead, nullptr);
        EXPECT_EQ(lastHead->head(), kept[i].message().head);
        std::get<HTTP1Message>(kept[i].payload).head = {};
      }
      EXPECT_EQ(lent[i], kept[i]) << "event " << i << " of " << input.bytes;
    }
    EXPECT_EQ(lending.state, keeping.state);
    EXPECT_EQ(lending.remainder, keeping.remainder);
    EXPECT_GT(messages + (keeping.state == failed ? 1 : 0), 0) << input.bytes;
  }
}

TEST(HTTP1Parser, AfterFailingNothingIsReportedOrKept) {
  HTTP1Parser parser(Kind::request, 1'024);
  EXPECT_EQ(feed(parser, "BAD\r\n\r\n").size(), 1u);
  EXPECT_TRUE(feed(parser, "GET / HTTP/1.1\r\n\r\n" + std::string(10'000, 'x')).empty());
  EXPECT_EQ(parser.retainedBytes(), 0);
  EXPECT_EQ(parser.state, failed);
}

TEST(HTTP1Parser, AfterUpgradingLaterBytesStayWithTheOwner) {
  HTTP1Parser parser(Kind::response, 0);
  parser.methods = {"GET"};
  feed(parser, "HTTP/1.1 101 Switching Protocols\r\n\r\nab");
  EXPECT_EQ(parser.remainder, wireBytes("ab"));
  EXPECT_EQ(parser.retainedBytes(), 2);
  parser.remainder.clear();
  EXPECT_TRUE(feed(parser, "more").empty());
  EXPECT_TRUE(parser.remainder.empty());
}

TEST(HTTP1Parser, ARequestOfTheResponseIsConsumedOnlyByAFinalHead) {
  HTTP1Parser parser(Kind::response, 0);
  parser.methods = {"HEAD", "GET"};
  feed(parser, "HTTP/1.1 100 Continue\r\n\r\n");
  EXPECT_EQ(parser.methods, (std::vector<std::string>{"HEAD", "GET"}));
  feed(parser, "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n");
  EXPECT_EQ(parser.methods, (std::vector<std::string>{"GET"}));
  EXPECT_EQ(parser.state, idle);
}

TEST(HTTP1Parser, InvalidUTF8InAHeadIsReplacedNotRefused) {
  HTTP1Parser parser(Kind::request, 0);
  const auto events = feed(parser, "GET /caf\xC3 HTTP/1.1\r\nX: \xFF\xE2\x82\r\n\r\n");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(describe(events[0]), "head GET /caf\xEF\xBF\xBD HTTP/1.1 [X=\xEF\xBF\xBD\xEF\xBF\xBD]");
}

TEST(HTTP1Parser, WireCountsEveryByteOfAChunkedMessage) {
  const std::string stream = "\r\nPOST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3;x\r\nabc\r\n0\r\nT: 1\r\n\r\n";
  HTTP1Parser parser(Kind::request, 0);
  const auto events = feed(parser, stream);
  EXPECT_EQ(events.back().message().wireBytes, static_cast<std::int64_t>(stream.size()));
}

}  // namespace
}  // namespace corvane
