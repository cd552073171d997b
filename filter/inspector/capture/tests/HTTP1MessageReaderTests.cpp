// The HTTP/1 message reader: whole messages with their decoded body and exact raw bytes, however
// the bytes arrive; framing by method and status; 100-continue; the limit and the two ways of
// streaming a message too large to hold.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HTTP1TestSupport.hpp"
#include "corvane/filter/inspector/capture/HTTP1MessageReader.hpp"

namespace corvane {
namespace {

using testing::describe;
using testing::wireBytes;
using Reader = HTTP1MessageReader;
using Case = Reader::Step::Case;

std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

std::string describe(const Reader::Step& step) {
  switch (step.kind) {
    case Case::message: {
      const auto& m = step.message();
      return "message " + describe(m.head) + " body=" + text(m.body) + " raw=" + std::to_string(m.raw.size()) +
             (m.upgrades ? " upgrades" : "");
    }
    case Case::interim: return "interim " + text(step.interimBytes());
    case Case::needMore: return "needMore";
    case Case::expectsContinue: return "expectsContinue";
    case Case::failed: return "failed";
    case Case::tooLarge: return "tooLarge";
  }
  return "?";
}

// Appends the bytes in pieces of `piece` bytes, asking for steps after each until one needs more
// (or fails); at the end asks once more with the sender closed when `close`.
std::vector<std::string> read(Reader& reader, std::string_view input, std::size_t piece,
                              std::optional<std::string_view> method = std::nullopt, bool close = false) {
  std::vector<std::string> steps;
  for (std::size_t at = 0; at < input.size(); at += piece) {
    const std::string_view part = input.substr(at, piece);
    reader.bytes.insert(reader.bytes.end(), part.begin(), part.end());
    while (true) {
      const Reader::Step step = reader.next(method, false);
      if (step.kind == Case::needMore) break;
      steps.push_back(describe(step));
      if (step.kind == Case::failed || step.kind == Case::tooLarge) return steps;
    }
  }
  if (close) steps.push_back(describe(reader.next(method, true)));
  return steps;
}

struct ReaderCase {
  const char* name;
  Reader::Kind kind;
  std::string bytes;
  std::vector<std::string> steps;
  std::optional<std::string> method = std::nullopt;
  bool close = false;
};

class HTTP1MessageReaderStreams : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(HTTP1MessageReaderStreams, ReadTheSameMessagesHoweverTheBytesArrive) {
  const ReaderCase& c = GetParam();
  for (std::size_t piece : {c.bytes.size() + 1, std::size_t{1}, std::size_t{2}, std::size_t{7}}) {
    Reader reader(c.kind, 16'777'216);
    std::optional<std::string_view> method;
    if (c.method) method = *c.method;
    EXPECT_EQ(read(reader, c.bytes, piece, method, c.close), c.steps) << "pieces of " << piece;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HTTP1MessageReaderStreams,
    ::testing::Values(
        ReaderCase{"BlankLinesBelongToTheNextMessage",
                   Reader::Kind::request,
                   "\r\n\nGET / HTTP/1.1\r\nHost: h\r\n\r\n",
                   {"message GET / HTTP/1.1 [Host=h] body= raw=30"}},
        ReaderCase{"BareLineFeedsFail", Reader::Kind::request, "GET / HTTP/1.1\nA: b\n\n", {"failed"}},
        ReaderCase{
            "Pipelined",
            Reader::Kind::request,
            "POST /a HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcGET /b HTTP/1.1\r\n\r\n",
            {"message POST /a HTTP/1.1 [Content-Length=3] body=abc raw=42", "message GET /b HTTP/1.1 body= raw=19"}},
        ReaderCase{"RepeatedEqualLengths",
                   Reader::Kind::request,
                   "PUT / HTTP/1.1\r\nContent-Length: 10\r\nContent-Length: 10\r\n\r\n0123456789",
                   {"message PUT / HTTP/1.1 [Content-Length=10] [Content-Length=10] body=0123456789 raw=68"}},
        ReaderCase{"DifferentLengthsFail",
                   Reader::Kind::request,
                   "PUT / HTTP/1.1\r\nContent-Length: 10\r\nContent-Length: 11\r\n\r\n",
                   {"failed"}},
        ReaderCase{"PlusSignFails", Reader::Kind::request, "PUT / HTTP/1.1\r\nContent-Length: +1\r\n\r\n", {"failed"}},
        ReaderCase{"LetterFails", Reader::Kind::request, "PUT / HTTP/1.1\r\nContent-Length: 1x\r\n\r\n", {"failed"}},
        ReaderCase{"NineteenDigitsFail",
                   Reader::Kind::request,
                   "PUT / HTTP/1.1\r\nContent-Length: 1234567890123456789\r\n\r\n",
                   {"failed"}},
        ReaderCase{"ConnectRequestFails", Reader::Kind::request, "CONNECT h:443 HTTP/1.1\r\n\r\n", {"failed"}},
        ReaderCase{"GzipTransferEncodingRequestFails",
                   Reader::Kind::request,
                   "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n",
                   {"failed"}},
        ReaderCase{"MalformedHeadFails", Reader::Kind::request, "GET /\r\n\r\n", {"failed"}},
        ReaderCase{"Chunked",
                   Reader::Kind::request,
                   "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
                   {"message POST / HTTP/1.1 [Transfer-Encoding=chunked] body=hello raw=62"}},
        ReaderCase{"ChunkedWithExtensionsAndTrailers",
                   Reader::Kind::response,
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;a=b\r\nabc\r\n2\r\nde\r\n0\r\nT: 1\r\n\r\n",
                   {"message HTTP/1.1 200 OK [Transfer-Encoding=chunked] body=abcde raw=77"}},
        ReaderCase{"ChunkDataEndedByBareLineFeedFails",
                   Reader::Kind::response,
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;a=b\r\nabc\n2\r\nde\r\n0\r\nT: 1\r\n\r\n",
                   {"failed"}},
        ReaderCase{"BadChunkSizeFails",
                   Reader::Kind::request,
                   "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
                   {"failed"}},
        ReaderCase{"ChunkDataNotEndedFails",
                   Reader::Kind::request,
                   "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\naX\r\n",
                   {"failed"}},
        ReaderCase{"HeadAnswerHasNoBody",
                   Reader::Kind::response,
                   "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n",
                   {"message HTTP/1.1 200 OK [Content-Length=500] body= raw=40"},
                   "head"},
        ReaderCase{
            "ContinueThenOk",
            Reader::Kind::response,
            "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
            {"interim HTTP/1.1 100 Continue\r\n\r\n", "message HTTP/1.1 200 OK [Content-Length=2] body=ok raw=40"},
            "PUT"},
        ReaderCase{"SwitchingProtocolsUpgrades",
                   Reader::Kind::response,
                   "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n",
                   {"message HTTP/1.1 101 Switching Protocols [Upgrade=websocket] body= raw=56 upgrades"},
                   "GET"},
        ReaderCase{"ConnectAnswerUpgrades",
                   Reader::Kind::response,
                   "HTTP/1.1 200 OK\r\n\r\n",
                   {"message HTTP/1.1 200 OK body= raw=19 upgrades"},
                   "connect"},
        ReaderCase{"NoContentWithLength",
                   Reader::Kind::response,
                   "HTTP/1.1 204 No Content\r\nContent-Length: 4\r\n\r\n",
                   {"message HTTP/1.1 204 No Content [Content-Length=4] body= raw=46"}},
        ReaderCase{"ZeroLengthResponse",
                   Reader::Kind::response,
                   "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
                   {"message HTTP/1.1 200 OK [Content-Length=0] body= raw=38"}},
        ReaderCase{"UntilCloseCompletesOnlyAtEnd",
                   Reader::Kind::response,
                   "HTTP/1.1 200 OK\r\n\r\nall of it",
                   {"message HTTP/1.1 200 OK body=all of it raw=28"},
                   std::nullopt,
                   true},
        ReaderCase{"OtherTransferCodingUntilClose",
                   Reader::Kind::response,
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nzz",
                   {"message HTTP/1.1 200 OK [Transfer-Encoding=gzip] body=zz raw=46"},
                   std::nullopt,
                   true},
        ReaderCase{"InvalidResponseLengthFails",
                   Reader::Kind::response,
                   "HTTP/1.1 200 OK\r\nContent-Length: 2, 3\r\n\r\n",
                   {"failed"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HTTP1MessageReader, AnUntilCloseResponseWaitsForTheEnd) {
  Reader reader(Reader::Kind::response, 1'000);
  EXPECT_EQ(read(reader, "HTTP/1.1 200 OK\r\n\r\npartial", 100), std::vector<std::string>{});
  EXPECT_EQ(describe(reader.next(std::nullopt, false)), "needMore");
  EXPECT_EQ(describe(reader.next(std::nullopt, true)), "message HTTP/1.1 200 OK body=partial raw=26");
  EXPECT_TRUE(reader.bytes.empty());
}

TEST(HTTP1MessageReader, RawBytesAreExactlyTheMessagesOwn) {
  const std::string first = "\r\nPOST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhi\r\n0\r\n\r\n";
  const std::string second = "GET /next HTTP/1.1\r\n\r\n";
  Reader reader(Reader::Kind::request, 1'000);
  reader.bytes = wireBytes(first + second);
  const Reader::Step step = reader.next(std::nullopt, false);
  ASSERT_EQ(step.kind, Case::message);
  EXPECT_EQ(text(step.message().raw), first);
  EXPECT_EQ(text(step.message().body), "hi");
  EXPECT_EQ(text(reader.bytes), second);
}

TEST(HTTP1MessageReader, ExpectContinueIsAnsweredOnceAndOnlyWhileTheBodyIsMissing) {
  const std::string head = "PUT /u HTTP/1.1\r\nExpect: 100-Continue\r\nContent-Length: 5\r\n\r\n";
  Reader reader(Reader::Kind::request, 1'000);
  reader.bytes = wireBytes(head);
  EXPECT_EQ(reader.next(std::nullopt, false).kind, Case::expectsContinue);
  EXPECT_TRUE(reader.continueAnswered);
  EXPECT_EQ(reader.next(std::nullopt, false).kind, Case::needMore);
  reader.bytes.insert(reader.bytes.end(), {'a', 'b', 'c', 'd', 'e'});
  const auto done = reader.next(std::nullopt, false);
  ASSERT_EQ(done.kind, Case::message);
  EXPECT_EQ(text(done.message().body), "abcde");
  EXPECT_FALSE(reader.continueAnswered);

  Reader withBody(Reader::Kind::request, 1'000);
  withBody.bytes = wireBytes(head + "abcde");
  EXPECT_EQ(withBody.next(std::nullopt, false).kind, Case::message);

  Reader noBody(Reader::Kind::request, 1'000);
  noBody.bytes = wireBytes("GET / HTTP/1.1\r\nExpect: 100-continue\r\n\r\n");
  EXPECT_EQ(noBody.next(std::nullopt, false).kind, Case::message);
}

TEST(HTTP1MessageReader, AnIncompleteHeadFailsPast65536Bytes) {
  Reader reader(Reader::Kind::request, 16'777'216);
  reader.bytes = wireBytes("\r\n\r\n" + std::string(65'536, 'a'));
  EXPECT_EQ(reader.next(std::nullopt, false).kind, Case::needMore);
  EXPECT_EQ(reader.headScan, reader.bytes.size());
  reader.bytes.push_back('a');
  EXPECT_EQ(reader.next(std::nullopt, false).kind, Case::failed);

  // A complete head over the limit is refused by the parser.
  Reader complete(Reader::Kind::request, 16'777'216);
  complete.bytes = wireBytes("GET / HTTP/1.1\r\nX: " + std::string(65'536, 'v') + "\r\n\r\n");
  EXPECT_EQ(complete.next(std::nullopt, false).kind, Case::failed);
}

TEST(HTTP1MessageReader, ALongChunkLineFails) {
  Reader reader(Reader::Kind::request, 16'777'216);
  reader.bytes = wireBytes("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1;" + std::string(8'190, 'e'));
  EXPECT_EQ(reader.next(std::nullopt, false).kind, Case::needMore);
  reader.bytes.push_back('e');
  EXPECT_EQ(reader.next(std::nullopt, false).kind, Case::failed);

  Reader exact(Reader::Kind::request, 16'777'216);
  exact.bytes = wireBytes("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1;" + std::string(8'189, 'e') +
                          "\r\nx\r\n0\r\n\r\n");
  EXPECT_EQ(exact.next(std::nullopt, false).kind, Case::message);
}

TEST(HTTP1MessageReader, TrailersPast65536BytesFail) {
  std::string trailers;
  for (int i = 0; i < 9; ++i) trailers += "T: " + std::string(8'000, 't') + "\r\n";
  Reader reader(Reader::Kind::request, 16'777'216);
  reader.bytes = wireBytes("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n" + trailers + "\r\n");
  EXPECT_EQ(reader.next(std::nullopt, false).kind, Case::failed);
}

TEST(HTTP1MessageReader, ARequestOverTheLimitIsTooLargeAtItsHeadAndCanBeStreamed) {
  const std::int64_t twentyMiB = 20 * 1'048'576;
  const std::string head = "POST /upload HTTP/1.1\r\nContent-Length: " + std::to_string(twentyMiB) + "\r\n\r\n";
  Reader reader(Reader::Kind::request, 16'777'216);
  reader.bytes = wireBytes(head + "first");
  EXPECT_EQ(reader.next(std::nullopt, false).kind, Case::tooLarge);

  const auto streamed = reader.beginStreaming();
  ASSERT_TRUE(streamed);
  EXPECT_EQ(describe(streamed->first), "POST /upload HTTP/1.1 [Content-Length=20971520]");
  EXPECT_EQ(text(streamed->second), "first");
  EXPECT_TRUE(reader.discardsBody);

  std::int64_t passed = 5;
  const std::vector<std::uint8_t> megabyte(1'048'576, 'z');
  while (passed + static_cast<std::int64_t>(megabyte.size()) < twentyMiB) {
    reader.bytes.insert(reader.bytes.end(), megabyte.begin(), megabyte.end());
    passed += static_cast<std::int64_t>(megabyte.size());
    ASSERT_EQ(reader.next(std::nullopt, false).kind, Case::needMore);
    ASSERT_LE(reader.bytes.size(), megabyte.size());  // what arrived since the last step only
  }
  reader.bytes.insert(reader.bytes.end(), static_cast<std::size_t>(twentyMiB - passed), 'z');
  reader.bytes.insert(reader.bytes.end(), {'G', 'E', 'T'});
  const Reader::Step done = reader.next(std::nullopt, false);
  ASSERT_EQ(done.kind, Case::message);
  EXPECT_TRUE(done.message().body.empty());
  EXPECT_TRUE(done.message().raw.empty());
  EXPECT_EQ(text(reader.bytes), "GET");
  EXPECT_TRUE(reader.discardsBody);  // only the owner clears it
}

TEST(HTTP1MessageReader, AChunkedBodyPastTheLimitIsTooLargeAndStaysInPlace) {
  Reader reader(Reader::Kind::response, 100);
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  reader.bytes = wireBytes(head + "40\r\n" + std::string(64, 'a') + "\r\n40\r\n" + std::string(10, 'b'));
  EXPECT_EQ(reader.next(std::nullopt, false).kind, Case::tooLarge);
  ASSERT_TRUE(reader.current);

  const std::vector<std::uint8_t> drained = reader.drainUnchanged();
  EXPECT_EQ(text(drained), head + "40\r\n" + std::string(64, 'a') + "\r\n40\r\n" + std::string(10, 'b'));
  EXPECT_TRUE(reader.current->body.empty());
  reader.bytes.insert(reader.bytes.end(), 54, 'b');
  for (char c : std::string("\r\n0\r\n\r\n")) reader.bytes.push_back(static_cast<std::uint8_t>(c));
  const Reader::Step done = reader.next(std::nullopt, false);
  ASSERT_EQ(done.kind, Case::message);
  EXPECT_TRUE(done.message().raw.empty());
  EXPECT_TRUE(reader.bytes.empty());
}

TEST(HTTP1MessageReader, StreamingAnUntilCloseBodyKeepsOnlyNewBytes) {
  Reader reader(Reader::Kind::response, 1'000);
  reader.bytes = wireBytes("HTTP/1.1 200 OK\r\n\r\nabc");
  EXPECT_EQ(reader.next(std::nullopt, false).kind, Case::needMore);
  reader.drainUnchanged();
  reader.bytes.insert(reader.bytes.end(), 500, 'x');
  EXPECT_EQ(reader.next(std::nullopt, false).kind, Case::needMore);
  EXPECT_TRUE(reader.bytes.empty());
  const Reader::Step end = reader.next(std::nullopt, true);
  ASSERT_EQ(end.kind, Case::message);
  EXPECT_TRUE(end.message().body.empty());
}

TEST(HTTP1MessageReader, ConsumeDropsBytesAndTheCurrentMessageOnly) {
  Reader reader(Reader::Kind::request, 100);
  reader.bytes = wireBytes("POST / HTTP/1.1\r\nContent-Length: 50\r\n\r\n");
  reader.continueAnswered = true;
  reader.discardsBody = true;
  EXPECT_EQ(reader.next(std::nullopt, false).kind, Case::needMore);
  reader.consume(0);
  EXPECT_FALSE(reader.current);
  EXPECT_EQ(reader.bytes.size(), 0u);  // compacted while discarding
  reader.bytes = wireBytes("abc");
  reader.consume(-1);
  EXPECT_EQ(reader.bytes.size(), 3u);
  reader.consume(2);
  EXPECT_EQ(text(reader.bytes), "c");
  reader.consume(10);
  EXPECT_TRUE(reader.bytes.empty());
  EXPECT_TRUE(reader.continueAnswered && reader.discardsBody);
  EXPECT_EQ(reader.headScan, 0u);
  EXPECT_FALSE(reader.beginStreaming());
}

// Each form a server may frame differently fails with its reason, however the bytes arrive, and
// no message is read before it; the valid neighbours are read whole.
TEST(HTTP1MessageReader, RefusesEveryAmbiguousFramingWithItsReason) {
  const std::string chunked = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  struct Refused {
    std::string bytes;
    HTTP1ParseError reason;
  };
  const std::vector<Refused> refused{
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 4\r\n\r\n0\r\n\r\nGET /fake-logged "
       "HTTP/1.1\r\n\r\n",
       HTTP1ParseError::lengthWithTransferEncoding},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked, identity\r\n\r\n", HTTP1ParseError::unsupportedTransferEncoding},
      {"POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", HTTP1ParseError::invalidContentLength},
      {"POST / HTTP/1.1\r\nX: a\r\n Content-Length: 3\r\n\r\nabc", HTTP1ParseError::foldedHeader},
      {"GET /fake-logged HTTP/1.1\nHost: a\r\n\r\n", HTTP1ParseError::bareLineEnding},
      {"POST / HTTP/1.1\r\nContent-Length : 3\r\n\r\nabc", HTTP1ParseError::malformedHeader},
      {chunked + "3x\r\nabc\r\n0\r\n\r\n", HTTP1ParseError::invalidChunk},
      {chunked + "10000000000000000\r\n", HTTP1ParseError::invalidChunk},
      {chunked + "3;e\nabc\r\n0\r\n\r\n", HTTP1ParseError::bareLineEnding},
      {chunked + "3;e\rx\r\nabc\r\n0\r\n\r\n", HTTP1ParseError::bareLineEnding},
      {chunked + "3\r\nabc\n0\r\n\r\n", HTTP1ParseError::bareLineEnding},
      {chunked + "0\r\nT: 1\n\r\n", HTTP1ParseError::bareLineEnding},
  };
  for (const Refused& c : refused) {
    for (std::size_t piece : {c.bytes.size(), std::size_t{1}}) {
      Reader reader(Reader::Kind::request, 1 << 20);
      EXPECT_EQ(read(reader, c.bytes, piece), std::vector<std::string>{"failed"}) << c.bytes;
      EXPECT_EQ(reader.failure, c.reason) << c.bytes;
    }
  }
  Reader reader(Reader::Kind::request, 1 << 20);
  EXPECT_EQ(
      read(reader, chunked + "3;e=\"v\"\r\nabc\r\n0\r\nT: 1\r\n\r\nPOST /b HTTP/1.1\r\nContent-Length: 2\r\n\r\nok", 7),
      (std::vector<std::string>{"message POST / HTTP/1.1 [Transfer-Encoding=chunked] body=abc raw=72",
                                "message POST /b HTTP/1.1 [Content-Length=2] body=ok raw=41"}));
  EXPECT_EQ(reader.failure, std::nullopt);
}

}  // namespace
}  // namespace corvane
