// The raw capture detail of a full capture (1 MiB each way in 10 000 frames of small Redis
// values): what the worker computes (the rows, the hex tab's sections, the frames' rows), and what
// the main thread then does to show it, for a newly selected session and for the shown session
// seen again with more bytes (its lists kept by row key). Goal: the worker's part under 15 ms,
// the main thread's part within a frame.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdint>
#include <optional>
#include <string>

#include "corvane/app/inspector/RawCaptureDetail.hpp"
#include "corvane/app/inspector/RawCaptureDetailRows.hpp"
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
    RawCaptureDetail detail = rawCaptureDetail(session);
    rows = detail.messages.size();
    benchmark::DoNotOptimize(detail);
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["frames"] = static_cast<double>(session.raw->frames.size());
}

// The main thread's part: the three lists take the result, and the rows in view are read.
void showDetail(benchmark::State& state, bool sameSession) {
  const RawCaptureDetail earlier = rawCaptureDetail(redisSession(sameSession ? 0.9 : 1.0));
  const RawCaptureDetail full = rawCaptureDetail(redisSession(1.0));
  // Made and dropped outside the timing: only taking the result and reading rows is measured.
  std::optional<RawCaptureMessagesModel> messages;
  std::optional<RawCaptureFramesModel> frames;
  std::optional<RawCaptureHexModel> hex;
  for (auto _ : state) {
    state.PauseTiming();
    messages.emplace();
    frames.emplace();
    hex.emplace();
    if (sameSession) {
      messages->resetRows(earlier.messages);
      frames->resetRows(earlier.frames);
      hex->replace(earlier.hex, false);
    }
    RawCaptureDetail next = full;
    state.ResumeTiming();
    if (sameSession) {
      messages->replaceRows(std::move(next.messages));
      frames->replaceRows(std::move(next.frames));
    } else {
      messages->resetRows(std::move(next.messages));
      frames->resetRows(std::move(next.frames));
    }
    hex->replace(std::move(next.hex), sameSession);
    // A screenful of each list.
    for (int row = 0; row < 40; ++row) {
      benchmark::DoNotOptimize(messages->data(messages->index(row), RawCaptureMessagesModel::TextRole));
      benchmark::DoNotOptimize(messages->data(messages->index(row), RawCaptureMessagesModel::OffsetRole));
      benchmark::DoNotOptimize(hex->data(hex->index(row), RawCaptureHexModel::TextRole));
      benchmark::DoNotOptimize(frames->data(frames->index(row), RawCaptureFramesModel::PreviewRole));
    }
    state.PauseTiming();
    messages.reset();
    frames.reset();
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
