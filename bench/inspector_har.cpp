// The HAR export of 5 000 sessions with 64 KiB JSON bodies, with secrets masked (the default, which
// scans every session) and kept as captured, into one string and streamed piece by piece as the
// export writes its file; the aim is under a second for the masked export.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "corvane/app/inspector/data/HARExport.hpp"

namespace {

std::vector<corvane::InspectorSession> sessions() {
  std::string json = "[";
  for (int i = 0; json.size() < 65'536; ++i) {
    json += "{\"id\":" + std::to_string(i) + ",\"name\":\"item " + std::to_string(i * 7919 % 10007) + "\"},";
  }
  json.back() = ']';
  const std::vector<std::uint8_t> body(json.begin(), json.end());
  std::vector<corvane::InspectorSession> all(5'000);
  for (std::size_t i = 0; i < all.size(); ++i) {
    corvane::InspectorSession& s = all[i];
    s.sequence = static_cast<std::int64_t>(i);
    s.app.path = "/usr/bin/curl";
    s.remote = {"93.184.216.34", 443, std::nullopt};
    s.serverName = "api.example.org";
    s.scheme = "https";
    s.timing = {0.010, 0.030, 0.031, 0.080, 0.120};
    s.request = corvane::HTTPRequestRecord{
        "GET",
        "/v1/items/" + std::to_string(i) + "?page=2",
        "HTTP/1.1",
        {{"Host", "api.example.org"}, {"Authorization", "Bearer Zq8Lm3Np7Rt2Vx6Bc1Dg" + std::to_string(i)}},
        {}};
    s.response = corvane::HTTPResponseRecord{200,
                                             "OK",
                                             {{"Content-Type", "application/json"}},
                                             {static_cast<std::int64_t>(body.size()), std::nullopt, body}};
  }
  return all;
}

void exportMasked(benchmark::State& state) {
  const auto all = sessions();
  for (auto _ : state) benchmark::DoNotOptimize(corvane::HARExport::encode(all, false, "1.0"));
}
BENCHMARK(exportMasked)->Unit(benchmark::kMillisecond);

void exportAsCaptured(benchmark::State& state) {
  const auto all = sessions();
  for (auto _ : state) benchmark::DoNotOptimize(corvane::HARExport::encode(all, true, "1.0"));
}
BENCHMARK(exportAsCaptured)->Unit(benchmark::kMillisecond);

// As the export button writes a file: piece by piece, never the whole text at once.
void streamMasked(benchmark::State& state) {
  const auto all = sessions();
  std::size_t written = 0;
  for (auto _ : state) {
    auto done = corvane::HARExport::write(all, false, "1.0", [&](std::string_view piece) { written += piece.size(); });
    benchmark::DoNotOptimize(done);
  }
  state.counters["MB"] = static_cast<double>(written) / static_cast<double>(state.iterations()) / 1e6;
}
BENCHMARK(streamMasked)->Unit(benchmark::kMillisecond);

void streamAsCaptured(benchmark::State& state) {
  const auto all = sessions();
  for (auto _ : state) {
    auto done =
        corvane::HARExport::write(all, true, "1.0", [](std::string_view piece) { benchmark::DoNotOptimize(piece); });
    benchmark::DoNotOptimize(done);
  }
}
BENCHMARK(streamAsCaptured)->Unit(benchmark::kMillisecond);

}  // namespace
