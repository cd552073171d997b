// Which bytes a head may hold where: every byte value in a header name, in a field value and in a
// request target, at each place of the first words the parser checks eight bytes at a time, both
// with the head read whole and with it cut inside the line. Then heads of random nasty bytes: the
// parser reads each as it reads the same head with a non-ASCII header added, which it cannot read
// in its single pass over plain heads.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "HTTP1TestSupport.hpp"
#include "corvane/filter/inspector/capture/HTTP1Parser.hpp"

namespace corvane {
namespace {

using testing::describeJoined;
using testing::wireBytes;

// The events of `text` fed in two pieces cut at `cut` (whole when `cut` is past its end).
std::vector<std::string> eventsOf(HTTP1Kind kind, const std::string& text, std::size_t cut) {
  HTTP1Parser parser(kind, 64);
  const std::vector<std::uint8_t> bytes = wireBytes(text);
  std::vector<HTTP1Event> events;
  const std::size_t first = std::min(cut, bytes.size());
  parser.feed(std::span(bytes).first(first), events);
  parser.feed(std::span(bytes).subspan(first), events);
  return describeJoined(events);
}

bool isTokenSymbolOrAlphanumeric(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool isLineBreak(unsigned char c) { return c == '\r' || c == '\n'; }

const std::string replacement = "\xEF\xBF\xBD";

TEST(HTTP1HeadBytes, ANameHoldsTokenCharactersOnly) {
  for (int b = 0; b < 256; ++b) {
    const auto c = static_cast<unsigned char>(b);
    const std::string text = std::string("GET / HTTP/1.1\r\nA") + static_cast<char>(c) + "B: v\r\n\r\n";
    std::string expected;
    if (isTokenSymbolOrAlphanumeric(c)) {
      expected = std::string("head GET / HTTP/1.1 [A") + static_cast<char>(c) + "B=v]";
    } else if (c == ':') {
      expected = "head GET / HTTP/1.1 [A=B: v]";
    } else {
      expected = isLineBreak(c) ? "failed bareLineEnding" : "failed malformedHeader";
    }
    for (std::size_t cut : {text.size(), std::size_t{18}}) {
      const std::vector<std::string> events = eventsOf(HTTP1Kind::request, text, cut);
      ASSERT_FALSE(events.empty()) << "byte " << b;
      EXPECT_EQ(events.front(), expected) << "byte " << b << ", cut at " << cut;
    }
  }
}

TEST(HTTP1HeadBytes, AValueHoldsPrintableBytesAndTabsAnywhereInItsWords) {
  const std::string base = "0123456789abcdefghij";
  for (int b = 0; b < 256; ++b) {
    const auto c = static_cast<unsigned char>(b);
    for (std::size_t position = 0; position < base.size(); ++position) {
      std::string value = base;
      value[position] = static_cast<char>(c);
      const std::string text = "GET / HTTP/1.1\r\nX: " + value + "\r\nY: 1\r\n\r\n";
      std::string expected;
      if ((c >= 0x20 && c <= 0x7e) || c == '\t') {
        // White space at either edge is trimmed; inside it stays.
        const bool edge = position == 0 || position + 1 == base.size();
        if (edge && (c == ' ' || c == '\t')) value.erase(position, 1);
        expected = "head GET / HTTP/1.1 [X=" + value + "] [Y=1]";
      } else if (c >= 0x80) {
        value.replace(position, 1, replacement);
        expected = "head GET / HTTP/1.1 [X=" + value + "] [Y=1]";
      } else {
        expected = isLineBreak(c) ? "failed bareLineEnding" : "failed malformedHeader";
      }
      for (std::size_t cut : {text.size(), std::size_t{26}}) {
        const std::vector<std::string> events = eventsOf(HTTP1Kind::request, text, cut);
        ASSERT_FALSE(events.empty()) << "byte " << b << " at " << position;
        EXPECT_EQ(events.front(), expected) << "byte " << b << " at " << position << ", cut at " << cut;
      }
    }
  }
}

TEST(HTTP1HeadBytes, ATargetHoldsVisibleBytesOnly) {
  const std::string base = "/0123456789abcdefghi";
  for (int b = 0; b < 256; ++b) {
    const auto c = static_cast<unsigned char>(b);
    if (c == ' ') continue;  // a separator of the start line's parts, read elsewhere
    for (std::size_t position = 1; position < base.size(); ++position) {
      std::string target = base;
      target[position] = static_cast<char>(c);
      const std::string text = "GET " + target + " HTTP/1.1\r\nHost: a\r\n\r\n";
      std::string expected;
      if (c > 0x20 && c < 0x7f) {
        expected = "head GET " + target + " HTTP/1.1 [Host=a]";
      } else if (c >= 0x80) {
        target.replace(position, 1, replacement);
        expected = "head GET " + target + " HTTP/1.1 [Host=a]";
      } else {
        expected = isLineBreak(c) ? "failed bareLineEnding" : "failed malformedStartLine";
      }
      const std::vector<std::string> events = eventsOf(HTTP1Kind::request, text, text.size());
      ASSERT_FALSE(events.empty()) << "byte " << b << " at " << position;
      EXPECT_EQ(events.front(), expected) << "byte " << b << " at " << position;
    }
  }
}

// The events without what the added header changes: its own entry and the wire counts.
std::vector<std::string> withoutAddedHeader(std::vector<std::string> events, const std::string& added) {
  for (std::string& event : events) {
    if (const std::size_t at = event.find(added); at != std::string::npos) event.erase(at, added.size());
    if (const std::size_t at = event.find(" wire="); at != std::string::npos) event.erase(at);
  }
  return events;
}

TEST(HTTP1HeadBytes, PlainAndNonASCIIHeadsAreReadAlike) {
  std::mt19937 random(20'240'517);
  auto pick = [&](std::size_t count) { return static_cast<std::size_t>(random() % count); };
  const std::vector<std::string> requestLines{"GET / HTTP/1.1",    "POST /x?y=1:2 HTTP/1.0",
                                              "GET  /a  HTTP/1.1", "CONNECT a.example:443 HTTP/1.1",
                                              "G@T / HTTP/1.1",    "GET / HTTP/2"};
  const std::vector<std::string> statusLines{"HTTP/1.1 200 OK", "HTTP/1.1 204 ", "HTTP/1.0 101 Switching",
                                             "HTTP/1.1 99 Low", "HTTP/1.1 304 Not  Modified"};
  const std::vector<std::string> names{
      "Host",   "X", "content-length", "Content-Length", "Content-Type", "TRANSFER-ENCODING", "Accept-Language",
      "X-A.B~c"};
  const std::vector<std::string> values{"a.example:80",      "5", "chunked", "gzip, chunked", " 0 ",
                                        "text/event-stream", "",  "a\tb",    "1, 1",          "q=0.5;x:y"};
  // Bytes a mutation writes: carriage returns, controls, DEL, white space, separators, non-ASCII.
  const std::string nasty = std::string("\r\x01\x1f\x7f \t:;,@ \x80\xC3\xFF") + std::string(1, '\0');
  const std::string added = "Z: \xC3\xA9";
  const std::string addedDescribed = " [Z=\xC3\xA9]";
  for (int round = 0; round < 20'000; ++round) {
    const HTTP1Kind kind = pick(2) == 0 ? HTTP1Kind::request : HTTP1Kind::response;
    std::string lines =
        kind == HTTP1Kind::request ? requestLines[pick(requestLines.size())] : statusLines[pick(statusLines.size())];
    lines += "\r\n";
    const std::size_t headers = pick(5);
    for (std::size_t i = 0; i < headers; ++i) {
      lines += names[pick(names.size())] + ":" + std::string(pick(3), ' ') + values[pick(values.size())] + "\r\n";
    }
    // Line feeds stay: without one the two heads would end at other places.
    for (std::size_t mutations = pick(3); mutations > 0; --mutations) {
      const std::size_t at = pick(lines.size());
      if (lines[at] != '\n') lines[at] = nasty[pick(nasty.size())];
    }
    const std::string plain = lines + "\r\n";
    const std::string nonASCII = lines + added + "\r\n\r\n";
    const std::vector<std::string> read = withoutAddedHeader(eventsOf(kind, plain, plain.size()), addedDescribed);
    const std::vector<std::string> readWithAdded =
        withoutAddedHeader(eventsOf(kind, nonASCII, nonASCII.size()), addedDescribed);
    ASSERT_EQ(read, readWithAdded) << ::testing::PrintToString(plain);
  }
}

}  // namespace
}  // namespace corvane
