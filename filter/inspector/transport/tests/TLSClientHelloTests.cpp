// The ClientHello reader on real ClientHellos of curl and openssl (whole, byte by byte, at every
// split point, and spread over several records) and on hand-built ones for each rule it checks.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "corvane/filter/inspector/transport/ServerName.hpp"
#include "corvane/filter/inspector/transport/TLSClientHello.hpp"

namespace corvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = TLSClientHello::ParseResult::Kind;

Bytes capture(const std::string& name) {
  std::ifstream in(std::string(CORVANE_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void put16(Bytes& out, std::size_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes extension(std::uint16_t type, const Bytes& data) {
  Bytes out;
  put16(out, type);
  put16(out, data.size());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// server_name with entries of (name type, name).
Bytes serverNames(const std::vector<std::pair<std::uint8_t, Bytes>>& entries) {
  Bytes list;
  for (const auto& [type, name] : entries) {
    list.push_back(type);
    put16(list, name.size());
    list.insert(list.end(), name.begin(), name.end());
  }
  Bytes data;
  put16(data, list.size());
  data.insert(data.end(), list.begin(), list.end());
  return extension(0, data);
}

Bytes alpn(const std::vector<std::string>& names) {
  Bytes list;
  for (const auto& name : names) {
    list.push_back(static_cast<std::uint8_t>(name.size()));
    list.insert(list.end(), name.begin(), name.end());
  }
  Bytes data;
  put16(data, list.size());
  data.insert(data.end(), list.begin(), list.end());
  return extension(16, data);
}

// A ClientHello body with a 32-byte session id, two cipher suites, null compression and the
// given extensions (no extensions block at all when `extensions` is null).
Bytes body(const Bytes* extensions) {
  Bytes out{3, 3};
  out.insert(out.end(), 32, 0xAB);
  out.push_back(32);
  out.insert(out.end(), 32, 0xCD);
  put16(out, 4);
  out.insert(out.end(), {0x13, 0x01, 0x13, 0x02});
  out.push_back(1);
  out.push_back(0);
  if (extensions) {
    put16(out, extensions->size());
    out.insert(out.end(), extensions->begin(), extensions->end());
  }
  return out;
}

Bytes handshake(const Bytes& body, std::uint8_t type = 1) {
  Bytes out{type, static_cast<std::uint8_t>(body.size() >> 16), static_cast<std::uint8_t>(body.size() >> 8),
            static_cast<std::uint8_t>(body.size())};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The handshake bytes in records of the given fragment sizes, the last taking the rest.
Bytes records(const Bytes& message, std::vector<std::size_t> sizes = {}) {
  Bytes out;
  std::size_t at = 0;
  for (std::size_t i = 0; at < message.size(); ++i) {
    const std::size_t n = i < sizes.size() ? std::min(sizes[i], message.size() - at) : message.size() - at;
    out.insert(out.end(), {22, 3, 1});
    put16(out, n);
    out.insert(out.end(), message.begin() + static_cast<std::ptrdiff_t>(at),
               message.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  }
  return out;
}

Bytes helloWith(const Bytes& extensions) { return records(handshake(body(&extensions))); }

TLSClientHello::ParseResult readWhole(const Bytes& stream) {
  TLSClientHello::Reader reader;
  return reader.feed(stream);
}

// Byte by byte: needMore before the last byte, then the final answer; and the answer of every
// two-piece split equals the whole answer.
void expectSameEveryWay(const Bytes& stream, const TLSClientHello::ParseResult& whole, const std::string& name) {
  TLSClientHello::Reader bytewise;
  for (std::size_t i = 0; i + 1 < stream.size(); ++i) {
    ASSERT_EQ(bytewise.feed(std::span(stream).subspan(i, 1)).kind, Kind::needMore) << name << " at byte " << i;
  }
  EXPECT_EQ(bytewise.feed(std::span(stream).last(1)), whole) << name;
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    TLSClientHello::Reader reader;
    reader.feed(std::span(stream).first(cut));
    ASSERT_EQ(reader.feed(std::span(stream).subspan(cut)), whole) << name << " cut at " << cut;
  }
}

TEST(TLSClientHelloReader, RealClientHellosOfCurlAndOpenSSL) {
  const struct {
    const char* file;
    std::optional<std::string> serverName;
    std::vector<std::string> alpn;
    std::size_t records;
  } cases[] = {
      {"curl-default.bin", "localhost", {"h2", "http/1.1"}, 1},
      {"curl-h2-name.bin", "api.example.com", {"h2", "http/1.1"}, 1},
      {"curl-tls12-http11.bin", std::nullopt, {"http/1.1"}, 1},
      {"curl-split-3-records.bin", "localhost", {"h2", "http/1.1"}, 3},
      {"openssl-sclient.bin", "www.example.org", {"h2", "http/1.1"}, 1},
      {"openssl-sclient-tls12.bin", "legacy.example.net", {}, 1},
      {"openssl-noname.bin", std::nullopt, {}, 1},
      {"openssl-split-1-byte-records.bin", "www.example.org", {"h2", "http/1.1"}, 41},
  };
  for (const auto& c : cases) {
    const Bytes stream = capture(c.file);
    ASSERT_FALSE(stream.empty()) << c.file;
    TLSClientHello::Reader reader;
    const auto result = reader.feed(stream);
    ASSERT_EQ(result.kind, Kind::hello) << c.file;
    EXPECT_EQ(result.hello.serverName, c.serverName) << c.file;
    EXPECT_EQ(result.hello.alpn, c.alpn) << c.file;
    EXPECT_FALSE(result.hello.hasInvalidServerName) << c.file;
    EXPECT_EQ(reader.records(), c.records) << c.file;
    EXPECT_EQ(reader.pendingBytes(), 0u) << c.file;
    expectSameEveryWay(stream, result, c.file);
  }
}

TEST(TLSClientHelloReader, DecidedReaderIgnoresLaterChunks) {
  const Bytes stream = capture("openssl-sclient.bin");
  TLSClientHello::Reader reader;
  const auto hello = reader.feed(stream);
  ASSERT_EQ(hello.kind, Kind::hello);
  EXPECT_EQ(reader.feed(text("more bytes")), hello);
  EXPECT_EQ(reader.total(), stream.size());

  TLSClientHello::Reader refused;
  ASSERT_EQ(refused.feed(Bytes{23, 3, 3}).kind, Kind::notTLS);
  EXPECT_EQ(refused.feed(stream).kind, Kind::notTLS);
}

TEST(TLSClientHelloReader, ThreeRecordsOfOneHandshakeMessage) {
  Bytes extensions = serverNames({{0, text("split.example")}});
  const Bytes padding = extension(21, Bytes(150, 0));
  extensions.insert(extensions.end(), padding.begin(), padding.end());
  const Bytes message = handshake(body(&extensions));
  ASSERT_GT(message.size(), 200u);
  const Bytes stream = records(message, {100, 100});
  TLSClientHello::Reader reader;
  const auto result = reader.feed(stream);
  ASSERT_EQ(result.kind, Kind::hello);
  EXPECT_EQ(result.hello.serverName, "split.example");
  EXPECT_EQ(reader.records(), 3u);
}

TEST(TLSClientHelloReader, RecordAndMessageFraming) {
  Bytes minimal{3, 3};
  minimal.insert(minimal.end(), 32, 0);
  minimal.insert(minimal.end(), {0, 0, 0, 0});  // empty session id, cipher suites and compression
  ASSERT_EQ(minimal.size(), 38u);
  const Bytes body34(34, 0);

  Bytes long18432{22, 3, 1, 0x48, 0x00, 1, 0, 0x47, 0xFC};  // a message of 18,428 bytes in one record
  const struct {
    const char* name;
    Bytes stream;
    Kind kind;
  } cases[] = {
      {"empty", {}, Kind::needMore},
      {"handshake type byte alone", {22}, Kind::needMore},
      {"application data record", {23}, Kind::notTLS},
      {"major version 2", {22, 2}, Kind::notTLS},
      {"record length 0", {22, 3, 1, 0, 0}, Kind::notTLS},
      {"record length 18,433", {22, 3, 1, 0x48, 0x01}, Kind::notTLS},
      {"record length 18,432 waits for its fragment", long18432, Kind::needMore},
      {"partial header", {22, 3, 1, 0}, Kind::needMore},
      {"any minor version", records(handshake(minimal)), Kind::hello},
      {"server hello", records(handshake(minimal, 2)), Kind::notTLS},
      {"body of 34 bytes", records(handshake(body34)), Kind::notTLS},
      {"second record of another type",
       [&] {
         Bytes s = records(handshake(minimal), {10});
         s[5 + 10] = 21;
         return s;
       }(),
       Kind::notTLS},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readWhole(c.stream).kind, c.kind) << c.name;
  }
  const auto hello = readWhole(records(handshake(minimal)));
  EXPECT_EQ(hello.hello, TLSClientHello{});
}

TEST(TLSClientHelloReader, ServerNameChecks) {
  const struct {
    std::vector<std::pair<std::uint8_t, Bytes>> entries;
    std::optional<std::string> serverName;
    bool invalid;
  } cases[] = {
      {{{0, text("WwW.Example.COM.")}}, "www.example.com", false},
      {{{0, text("under_score-1.example")}}, "under_score-1.example", false},
      {{{0, text("a..b")}}, std::nullopt, true},
      {{{0, text(".example.com")}}, std::nullopt, true},
      {{{0, text("example.com..")}}, std::nullopt, true},
      {{{0, text("exa mple.com")}}, std::nullopt, true},
      {{{0, text(std::string(64, 'a') + ".com")}}, std::nullopt, true},
      {{{0, text(std::string(63, 'a') + ".com")}}, std::string(63, 'a') + ".com", false},
      {{{0, text("caf\xC3\xA9.example")}}, std::nullopt, true},
      {{{0, text("")}}, std::nullopt, true},
      {{{0, text("first.example")}, {0, text("second.example")}}, "first.example", false},
      {{{0, text("bad..name")}, {0, text("second.example")}}, std::nullopt, true},
      {{{7, text("other.type")}, {0, text("host.example")}}, "host.example", false},
  };
  for (const auto& c : cases) {
    const auto result = readWhole(helloWith(serverNames(c.entries)));
    ASSERT_EQ(result.kind, Kind::hello);
    EXPECT_EQ(result.hello.serverName, c.serverName) << (c.serverName ? *c.serverName : "none");
    EXPECT_EQ(result.hello.hasInvalidServerName, c.invalid);
  }
  // A rejected name bars the host names of a later server_name extension too.
  Bytes two = serverNames({{0, text("-bad..")}});
  const Bytes second = serverNames({{0, text("good.example")}});
  two.insert(two.end(), second.begin(), second.end());
  const auto barred = readWhole(helloWith(two));
  EXPECT_EQ(barred.hello.serverName, std::nullopt);
  EXPECT_TRUE(barred.hello.hasInvalidServerName);

  const std::string longest =
      std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." + std::string(61, 'd');
  ASSERT_EQ(longest.size(), 253u);
  EXPECT_EQ(normalizedServerName(text(longest)), longest);
  EXPECT_EQ(normalizedServerName(text(longest + ".")), longest);
  EXPECT_EQ(normalizedServerName(text(longest + "d")), std::nullopt);
  EXPECT_EQ(normalizedServerName(text(".")), std::nullopt);
}

TEST(TLSClientHelloReader, ALPNLists) {
  Bytes twice = alpn({"h2"});
  const Bytes more = alpn({"http/1.1", "\xFF"});
  twice.insert(twice.end(), more.begin(), more.end());
  const auto both = readWhole(helloWith(twice));
  ASSERT_EQ(both.kind, Kind::hello);
  EXPECT_EQ(both.hello.alpn, (std::vector<std::string>{"h2", "http/1.1", "\xEF\xBF\xBD"}));

  Bytes overrun = alpn({"h2"});
  overrun[overrun.size() - 3] = 5;  // the entry claims 5 bytes inside a 3-byte list
  EXPECT_EQ(readWhole(helloWith(overrun)).kind, Kind::notTLS);

  Bytes listTooLong = alpn({"h2"});
  listTooLong[5] = 9;
  EXPECT_EQ(readWhole(helloWith(listTooLong)).kind, Kind::notTLS);

  const Bytes truncatedExtension{0, 16, 0};
  EXPECT_EQ(readWhole(helloWith(truncatedExtension)).kind, Kind::notTLS);
  Bytes shortData = extension(16, Bytes{0});
  EXPECT_EQ(readWhole(helloWith(shortData)).kind, Kind::notTLS);
  // Unknown extensions are skipped.
  Bytes unknown = extension(0x1234, text("whatever"));
  const Bytes names = alpn({"h2"});
  unknown.insert(unknown.end(), names.begin(), names.end());
  EXPECT_EQ(readWhole(helloWith(unknown)).hello.alpn, std::vector<std::string>{"h2"});
}

TEST(TLSClientHelloReader, BudgetEndsAHelloThatNeverCompletes) {
  // A ClientHello that claims 16 MiB: its records never complete it.
  Bytes stream;
  const Bytes header{1, 0xFF, 0xFF, 0xFF};
  Bytes message = header;
  message.resize(70000, 0x41);
  stream = records(message, std::vector<std::size_t>(8, 16000));
  stream.resize(70000);
  TLSClientHello::Reader reader;
  std::size_t fed = 0;
  while (fed < stream.size()) {
    const std::size_t n = std::min<std::size_t>(1000, stream.size() - fed);
    const auto& result = reader.feed(std::span(stream).subspan(fed, n));
    fed += n;
    if (fed < TLSClientHello::Reader::budget) {
      ASSERT_EQ(result.kind, Kind::needMore) << fed;
    } else {
      ASSERT_EQ(result.kind, Kind::notTLS) << fed;
    }
    ASSERT_LE(reader.pendingBytes(), TLSClientHello::Reader::budget);
  }
  // Chunks after the answer are not even counted.
  EXPECT_EQ(reader.total(), 66000u);
}

}  // namespace
}  // namespace corvane
