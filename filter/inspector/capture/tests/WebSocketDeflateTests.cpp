// permessage-deflate: reading the agreement from the upgrade answer, and the raw inflater on the
// RFC 7692 examples, on messages of our own, on bombs and on garbage.

#include <gtest/gtest.h>

#include <random>

#include "WebSocketTestSupport.hpp"
#include "corvane/filter/inspector/capture/WebSocketDeflate.hpp"

namespace corvane {
namespace {

using testing::Bytes;
using testing::bytesOf;

TEST(WebSocketDeflate, Negotiation) {
  using Headers = std::vector<HTTPHeader>;
  const struct {
    const char* name;
    Headers headers;
    std::optional<WebSocketDeflate> expected;
  } cases[] = {
      {"plain", {{"Sec-WebSocket-Extensions", "permessage-deflate"}}, WebSocketDeflate{false, false}},
      {"case does not matter",
       {{"sec-websocket-extensions", "PerMessage-Deflate; Client_No_Context_Takeover"}},
       WebSocketDeflate{false, true}},
      {"both flags, window bits ignored",
       {{"Sec-WebSocket-Extensions",
         "permessage-deflate; server_no_context_takeover; client_max_window_bits=10; client_no_context_takeover"}},
       WebSocketDeflate{true, true}},
      {"another offer first",
       {{"Sec-WebSocket-Extensions", "x-webkit-deflate-frame, permessage-deflate;server_no_context_takeover"}},
       WebSocketDeflate{true, false}},
      {"named only as a later token", {{"Sec-WebSocket-Extensions", "x-other; permessage-deflate"}}, std::nullopt},
      {"only separators", {{"Sec-WebSocket-Extensions", " ,;, ; ,"}}, std::nullopt},
      {"other header", {{"Sec-WebSocket-Protocol", "permessage-deflate"}}, std::nullopt},
      {"second header decides",
       {{"Sec-WebSocket-Extensions", "x-a"}, {"Sec-WebSocket-Extensions", " permessage-deflate "}},
       WebSocketDeflate{false, false}},
      {"value token is not the flag",
       {{"Sec-WebSocket-Extensions", "permessage-deflate; server_no_context_takeover=1"}},
       WebSocketDeflate{false, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WebSocketDeflate::negotiated(c.headers), c.expected) << c.name;
  }
}

TEST(RawInflater, RFC7692ExamplesShareOneContext) {
  // "Hello" compressed, then "Hello" again with the context kept (RFC 7692, 7.2.3.2).
  RawInflater inflater;
  auto first = inflater.inflate(Bytes{0xf2, 0x48, 0xcd, 0xc9, 0xc9, 0x07, 0x00}, 16384);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->bytes, bytesOf("Hello"));
  auto second = inflater.inflate(Bytes{0xf2, 0x00, 0x11, 0x00, 0x00}, 16384);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->bytes, bytesOf("Hello"));
  EXPECT_EQ(second->total, 5u);
  // Without the context the second one cannot be read.
  RawInflater fresh;
  EXPECT_FALSE(fresh.inflate(Bytes{0xf2, 0x00, 0x11, 0x00, 0x00}, 16384));
}

TEST(RawInflater, LimitKeepsBytesAndCountsTheRest) {
  Bytes large(100000);
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>('a' + i % 26);
  testing::MessageDeflater deflater;
  const Bytes compressed = deflater.compress(large);
  RawInflater inflater;
  auto result = inflater.inflate(compressed, 16384);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->total, 100000u);
  EXPECT_EQ(result->bytes, Bytes(large.begin(), large.begin() + 16384));
}

TEST(RawInflater, BombsAndGarbageFail) {
  testing::MessageDeflater deflater;
  const Bytes bomb = deflater.compress(Bytes(20 * 1024 * 1024, 0));
  ASSERT_LT(bomb.size(), 40000u);
  RawInflater inflater;
  EXPECT_FALSE(inflater.inflate(bomb, 16384));

  std::mt19937 random(7);
  int failed = 0;
  for (int round = 0; round < 20; ++round) {
    Bytes noise(512);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    RawInflater fresh;
    if (!fresh.inflate(noise, 16384)) ++failed;
  }
  EXPECT_EQ(failed, 20);
}

}  // namespace
}  // namespace corvane
