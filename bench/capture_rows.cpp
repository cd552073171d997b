// The messages tab's rows of a full raw capture (1 MiB each way in 10 000 frames, Redis traffic
// of small values), and the event parser over a 4 MiB AI answer. Goals: the rows in under 15 ms,
// so the detail view fills within a frame or two; the parser at 200 MB/s or more.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "corvane/shared/inspector/AgentSSEEvent.hpp"
#include "corvane/shared/inspector/RawMessageRow.hpp"

namespace {

using namespace corvane;

constexpr std::size_t budget = 1'048'576;
constexpr std::size_t framesPerDirection = 5'000;

std::string repeated(std::string_view unit, std::size_t size) {
  std::string out;
  while (out.size() + unit.size() <= size) out += unit;
  return out;
}

// Frames alternate between the directions, each direction cut into equal chunks.
void cut(const std::string& bytes, std::int64_t first, RawStream& out) {
  const std::size_t chunk = bytes.size() / framesPerDirection + 1;
  for (std::size_t at = 0, n = 0; at < bytes.size(); at += chunk, ++n) {
    const auto index = first + static_cast<std::int64_t>(2 * n);
    out.starts.push_back({static_cast<std::int64_t>(at), index, static_cast<double>(index) * 0.001});
  }
  out.data.assign(bytes.begin(), bytes.end());
}

struct Capture {
  RawStream sent;
  RawStream received;
};

Capture redisCapture() {
  const std::string set = "*3\r\n$3\r\nSET\r\n$12\r\nsession:1234\r\n$32\r\n" + repeated("abcdefgh", 32) + "\r\n";
  const std::string get = "*2\r\n$3\r\nGET\r\n$12\r\nsession:1234\r\n";
  const std::string replies = "+OK\r\n$32\r\n" + repeated("abcdefgh", 32) + "\r\n";
  Capture c;
  cut(repeated(set + get, budget), 0, c.sent);
  cut(repeated(replies, budget), 1, c.received);
  return c;
}

void BM_Capture_Rows(benchmark::State& state) {
  const auto [sent, received] = redisCapture();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto result = RawMessageRow::rows(sent, received, RawProtocol::redis);
    rows = result->size();
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (sent.data.size() + received.data.size())));
  state.counters["rows"] = static_cast<double>(rows);
}

// The decoding alone, to tell the placing and ordering apart from it.
void BM_Capture_RowsDecodingOnly(benchmark::State& state) {
  const auto [sent, received] = redisCapture();
  for (auto _ : state) benchmark::DoNotOptimize(decodeStreams(RawProtocol::redis, sent.data, received.data));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (sent.data.size() + received.data.size())));
}

void BM_AgentSSE_Parse(benchmark::State& state) {
  const std::string event =
      "event: content_block_delta\n"
      "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\",\"text\":\"Hello, "
      "world\"}}\n\n";
  const std::string text = repeated(event, 4 * budget);
  for (auto _ : state) benchmark::DoNotOptimize(AgentSSEEvent::parse(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK(BM_Capture_Rows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Capture_RowsDecodingOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgentSSE_Parse)->Unit(benchmark::kMillisecond);
