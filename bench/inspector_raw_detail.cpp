// The raw capture detail of a full capture (1 MiB each way in 10 000 frames of small Redis
// values): what the worker computes (the decoded messages and the hex rows of every chunk), and what
// the main thread then does to show it, for a newly selected session and for the shown session
// seen again with more bytes (its lists kept by row key). Goal: the worker's part under 15 ms,
// the main thread's part within a frame.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "corvane/app/inspector/data/RawCaptureDetail.hpp"
#include "corvane/app/inspector/data/RawCaptureDetailRows.hpp"
#include "support/QtBenchmarkMain.hpp"

namespace {

using namespace corvane;

constexpr std::size_t budget = 1'048'576;
constexpr std::size_t framesPerDirection = 5'000;

std::string repeated(std::string_view unit, std::size_t size) {
  std::string out;
  while (out.size() + unit.size() <= size) out += unit;
  return out;
}

// Frames alternate between the directions, each direction cut into equal chunks; `share` of each
// direction's bytes are kept.
InspectorSession redisSession(double share) {
  const std::string set = "*3\r\n$3\r\nSET\r\n$12\r\nsession:1234\r\n$32\r\n" + repeated("abcdefgh", 32) + "\r\n";
  const std::string get = "*2\r\n$3\r\nGET\r\n$12\r\nsession:1234\r\n";
  const std::string replies = "+OK\r\n$32\r\n" + repeated("abcdefgh", 32) + "\r\n";
  const std::string sides[2] = {repeated(set + get, budget), repeated(replies, budget)};
  InspectorSession session;
  session.id = Uuid();
  session.remote = {"10.232.0.2", 6379, std::nullopt};
  session.raw = RawCapture{};
  const std::size_t chunk = budget / framesPerDirection + 1;
  const auto limit = static_cast<std::size_t>(static_cast<double>(budget) * share);
  for (std::size_t at = 0, n = 0; at < limit; at += chunk, ++n) {
    for (int side = 0; side < 2; ++side) {
      if (at >= sides[side].size()) continue;
      const std::string_view piece = std::string_view(sides[side]).substr(at, chunk);
      session.raw->append(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()),
                          side == 0 ? FrameDirection::sent : FrameDirection::received, session.id,
                          0.001 * static_cast<double>(2 * n + side));
    }
  }
  session.raw->detected = RawProtocol::redis;
  return session;
}

void BM_RawDetail_Compute(benchmark::State& state) {
  const InspectorSession session = redisSession(1.0);
  std::size_t rows = 0;
  for (auto _ : state) {
    RawDetailRows detail = rawDetailRows(session);
    rows = detail.decoded ? detail.decoded->size() : 0;
    benchmark::DoNotOptimize(detail);
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["frames"] = static_cast<double>(session.raw->frames.size());
}

// The main thread's part: the two lists take the result, and the rows in view are read.
void showDetail(benchmark::State& state, bool sameSession) {
  const auto earlierSession = std::make_shared<const InspectorSession>(redisSession(sameSession ? 0.9 : 1.0));
  const auto fullSession = std::make_shared<const InspectorSession>(redisSession(1.0));
  const RawDetailRows earlier = rawDetailRows(*earlierSession);
  const RawDetailRows full = rawDetailRows(*fullSession);
  // Made and dropped outside the timing: only taking the result and reading rows is measured.
  std::optional<RawCaptureMessagesModel> messages;
  std::optional<RawCaptureHexModel> hex;
  for (auto _ : state) {
    state.PauseTiming();
    messages.emplace();
    hex.emplace();
    if (sameSession) {
      messages->resetRows(*earlier.decoded);
      hex->replace(earlier.hexRows, earlierSession, false);
    }
    RawDetailRows next = full;
    state.ResumeTiming();
    if (sameSession) {
      messages->replaceRows(std::move(*next.decoded));
    } else {
      messages->resetRows(std::move(*next.decoded));
    }
    hex->replace(std::move(next.hexRows), fullSession, sameSession);
    // A screenful of each list.
    for (int row = 0; row < 40; ++row) {
      benchmark::DoNotOptimize(messages->data(messages->index(row), RawCaptureMessagesModel::TextRole));
      benchmark::DoNotOptimize(messages->data(messages->index(row), RawCaptureMessagesModel::SizeRole));
      benchmark::DoNotOptimize(hex->data(hex->index(row), RawCaptureHexModel::TextRole));
    }
    state.PauseTiming();
    messages.reset();
    hex.reset();
    state.ResumeTiming();
  }
}

void BM_RawDetail_ShowNewSession(benchmark::State& state) { showDetail(state, false); }
void BM_RawDetail_ShowSameSessionGrown(benchmark::State& state) { showDetail(state, true); }

}  // namespace

BENCHMARK(BM_RawDetail_Compute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawDetail_ShowNewSession)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawDetail_ShowSameSessionGrown)->Unit(benchmark::kMillisecond);

CORVANE_QT_BENCHMARK_MAIN(QCoreApplication)
