// Server-sent events and WebSocket messages parsed per second, each beside two baselines in the
// same run over the same bytes: a memchr scan for the line end (what any line reader pays) and a
// copy (what keeping the bytes costs anyway).
//
// SSE: a stream of 1,000 events of about 120 bytes in CRLF lines. WebSocket: 1,000 masked text
// frames of 200 bytes (a client's direction), plain and permessage-deflate compressed with the
// context kept between messages.

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "corvane/filter/inspector/capture/SSEParser.hpp"
#include "corvane/filter/inspector/capture/WebSocketMessageAssembler.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int messageCount = 1000;

Bytes sseStream() {
  std::string s;
  for (int i = 0; i < messageCount; ++i) {
    s += "event: content_block_delta\r\nid: " + std::to_string(i) +
         "\r\ndata: "
         "{\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\",\"text\":\"word\"}}\r\n\r\n";
  }
  return Bytes(s.begin(), s.end());
}

void appendFrame(Bytes& out, std::uint8_t first, const Bytes& payload) {
  const std::uint8_t key[4] = {0x37, 0xfa, 0x21, 0x3d};
  out.push_back(first);
  if (payload.size() < 126) {
    out.push_back(static_cast<std::uint8_t>(0x80 | payload.size()));
  } else {
    out.push_back(0x80 | 126);
    out.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
    out.push_back(static_cast<std::uint8_t>(payload.size()));
  }
  out.insert(out.end(), key, key + 4);
  for (std::size_t i = 0; i < payload.size(); ++i) out.push_back(payload[i] ^ key[i % 4]);
}

Bytes messageText(int i) {
  std::string text = "{\"type\":\"update\",\"seq\":" + std::to_string(i) + ",\"body\":\"";
  while (text.size() < 198) text += "abcdefghij"[i % 10];
  text += "\"}";
  return Bytes(text.begin(), text.end());
}

Bytes webSocketStream(bool compressed) {
  Bytes out;
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  for (int i = 0; i < messageCount; ++i) {
    Bytes text = messageText(i);
    if (!compressed) {
      appendFrame(out, 0x81, text);
      continue;
    }
    Bytes deflated(text.size() + 64);
    z.next_in = text.data();
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = deflated.data();
    z.avail_out = static_cast<uInt>(deflated.size());
    deflate(&z, Z_SYNC_FLUSH);
    deflated.resize(deflated.size() - z.avail_out - 4);
    appendFrame(out, 0xC1, deflated);
  }
  deflateEnd(&z);
  return out;
}

void report(benchmark::State& state, const Bytes& bytes) {
  state.SetItemsProcessed(state.iterations() * messageCount);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

void BM_SSE_Parse(benchmark::State& state) {
  static const Bytes stream = sseStream();
  for (auto _ : state) {
    corvane::SSEParser parser;
    auto events = parser.feed(stream);
    benchmark::DoNotOptimize(events);
  }
  report(state, stream);
}

void BM_SSE_BaselineMemchr(benchmark::State& state) {
  static const Bytes stream = sseStream();
  for (auto _ : state) {
    const std::uint8_t* at = stream.data();
    const std::uint8_t* end = at + stream.size();
    std::size_t lines = 0;
    while (const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at))) {
      at = static_cast<const std::uint8_t*>(found) + 1;
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
  report(state, stream);
}

void BM_SSE_BaselineCopy(benchmark::State& state) {
  static const Bytes stream = sseStream();
  for (auto _ : state) {
    Bytes copy(stream.begin(), stream.end());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  report(state, stream);
}

void BM_WebSocket_Assemble(benchmark::State& state) {
  const bool compressed = state.range(0) != 0;
  const Bytes stream = webSocketStream(compressed);
  for (auto _ : state) {
    corvane::WebSocketMessageAssembler assembler(16384, compressed, false);
    auto messages = assembler.feed(stream);
    benchmark::DoNotOptimize(messages);
  }
  report(state, stream);
  state.SetLabel(compressed ? "masked, compressed" : "masked");
}

void BM_WebSocket_BaselineMemchr(benchmark::State& state) {
  const Bytes stream = webSocketStream(state.range(0) != 0);
  const std::uint8_t first = stream[0];
  for (auto _ : state) {
    // Every byte that looks like a frame's first byte, to the end of the stream.
    const std::uint8_t* at = stream.data();
    const std::uint8_t* end = at + stream.size();
    std::size_t seen = 0;
    while (const void* found = std::memchr(at, first, static_cast<std::size_t>(end - at))) {
      at = static_cast<const std::uint8_t*>(found) + 1;
      ++seen;
    }
    benchmark::DoNotOptimize(seen);
  }
  report(state, stream);
}

void BM_WebSocket_BaselineCopy(benchmark::State& state) {
  const Bytes stream = webSocketStream(state.range(0) != 0);
  for (auto _ : state) {
    Bytes copy(stream.begin(), stream.end());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  report(state, stream);
}

}  // namespace

BENCHMARK(BM_SSE_Parse);
BENCHMARK(BM_SSE_BaselineMemchr);
BENCHMARK(BM_SSE_BaselineCopy);
BENCHMARK(BM_WebSocket_Assemble)->Arg(0)->Arg(1);
BENCHMARK(BM_WebSocket_BaselineMemchr)->Arg(0)->Arg(1);
BENCHMARK(BM_WebSocket_BaselineCopy)->Arg(0)->Arg(1);
