// The stream sniffer's heads: plain HTTP methods, heads that could still become one, other
// protocols, and TLS handed to the ClientHello reader.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "corvane/filter/inspector/transport/StreamSniffer.hpp"

namespace corvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = SniffResult::Kind;

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

SniffResult sniffWhole(std::string_view stream) {
  StreamSniffer sniffer;
  return sniffer.feed(text(stream));
}

TEST(StreamSniffer, Heads) {
  const struct {
    std::string_view head;
    Kind kind;
  } cases[] = {
      {"GET / HTTP/1.1\r\n", Kind::plainHTTP},
      {"GET /", Kind::plainHTTP},
      {"GE", Kind::needMore},
      {"GET", Kind::needMore},
      {"OPTIONS ", Kind::plainHTTP},
      {"OPTIONS", Kind::needMore},
      {"CONNECT host:443 HTTP/1.1", Kind::plainHTTP},
      {"DELETE /x", Kind::plainHTTP},
      {"P", Kind::needMore},
      {"PATCH /", Kind::plainHTTP},
      {"PUT /", Kind::plainHTTP},
      {"POST /", Kind::plainHTTP},
      {"TRACE /", Kind::plainHTTP},
      {"HEAD /", Kind::plainHTTP},
      {"HEADX /", Kind::other},
      {"get / HTTP/1.1", Kind::other},
      {"GET\t/", Kind::other},
      {"SSH-2.0-OpenSSH_9.2p1\r\n", Kind::other},
      {"\x16", Kind::needMore},
      {std::string_view("\x16\x03\x01\x00\x00", 5), Kind::other},
      {"\xFFGET /", Kind::other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sniffWhole(c.head).kind, c.kind) << c.head;
  }
  StreamSniffer sniffer;
  EXPECT_EQ(sniffer.feed({}).kind, Kind::needMore);
}

TEST(StreamSniffer, HeadsDecideTheSameByteByByte) {
  for (std::string_view stream : {"OPTIONS * HTTP/1.1\r\n", "HEADACHE", "CONNECT x", "PUTTING"}) {
    const SniffResult whole = sniffWhole(stream);
    StreamSniffer sniffer;
    SniffResult last;
    for (std::size_t i = 0; i < stream.size() && last.kind == Kind::needMore; ++i) {
      last = sniffer.feed(text(stream.substr(i, 1)));
    }
    EXPECT_EQ(last, whole) << stream;
  }
}

TEST(StreamSniffer, TLSGoesToTheReaderChunkByChunk) {
  std::ifstream in(std::string(CORVANE_TEST_DATA_DIR) + "/curl-split-3-records.bin", std::ios::binary);
  const Bytes hello(std::istreambuf_iterator<char>(in), {});
  ASSERT_GT(hello.size(), 300u);
  StreamSniffer sniffer;
  // Chunks that cut the head itself: the first three bytes, then 7, then the rest.
  EXPECT_EQ(sniffer.feed(std::span(hello).first(3)).kind, Kind::needMore);
  EXPECT_EQ(sniffer.feed(std::span(hello).subspan(3, 7)).kind, Kind::needMore);
  const SniffResult result = sniffer.feed(std::span(hello).subspan(10));
  ASSERT_EQ(result.kind, Kind::tls);
  EXPECT_EQ(result.hello.serverName, "localhost");
  EXPECT_EQ(sniffer.tls().records(), 3u);
  EXPECT_EQ(sniffer.tls().total(), hello.size());
}

}  // namespace
}  // namespace corvane
