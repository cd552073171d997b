// Sessions recorded into the Inspector's session log per second, in the way the relays record them
// (a new session, then updates of it, over more sessions than the log keeps so eviction runs too),
// beside copying the same session once, which every record does anyway. And one page of the feed.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "corvane/filter/inspector/capture/InspectorSessionLog.hpp"

namespace {

using corvane::InspectorSession;
using corvane::InspectorSessionLog;

InspectorSession exchange() {
  InspectorSession s;
  s.app = {"org.mozilla.firefox", "43AQ936H96", "/usr/lib/firefox/firefox", "0f3e9a7c"};
  s.pid = 4242;
  s.remote = {"93.184.216.34", 443, "www.example.com"};
  s.serverName = "www.example.com";
  s.scheme = "https";
  s.request = corvane::HTTPRequestRecord{"GET",
                                         "/articles/2024/05/inspecting-traffic.html",
                                         "HTTP/1.1",
                                         {{"Host", "www.example.com"},
                                          {"User-Agent", "Mozilla/5.0 (X11; Linux x86_64; rv:125.0) Gecko/20100101"},
                                          {"Accept", "text/html,application/xhtml+xml"},
                                          {"Accept-Encoding", "gzip, deflate, br"}},
                                         {}};
  s.response = corvane::HTTPResponseRecord{
      200,
      "OK",
      {{"Content-Type", "text/html; charset=utf-8"}, {"Content-Length", "4096"}, {"Cache-Control", "max-age=60"}},
      corvane::CapturedBody{4096, "text/html; charset=utf-8", std::vector<std::uint8_t>(4096, 'h')}};
  return s;
}

std::vector<corvane::Uuid> ids(std::size_t count) {
  std::vector<corvane::Uuid> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(corvane::Uuid::random());
  return out;
}

// Each session recorded three times (opened, response head, complete), 1,500 sessions in turn.
void BM_SessionLog_Record(benchmark::State& state) {
  const InspectorSession base = exchange();
  const std::vector<corvane::Uuid> sessions = ids(1'500);
  InspectorSessionLog log;
  std::size_t n = 0;
  for (auto _ : state) {
    InspectorSession s = base;
    s.id = sessions[(n / 3) % sessions.size()];
    ++n;
    benchmark::DoNotOptimize(log.record(s));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_SessionLog_Record_BaselineCopy(benchmark::State& state) {
  const InspectorSession base = exchange();
  for (auto _ : state) {
    InspectorSession s = base;
    InspectorSession copy = s;
    benchmark::DoNotOptimize(copy);
  }
  state.SetItemsProcessed(state.iterations());
}

// A client catching up: a page of 200 changed sessions out of a full log, with or without bodies.
void BM_SessionLog_Batch(benchmark::State& state) {
  InspectorSessionLog log;
  InspectorSession s = exchange();
  for (const corvane::Uuid& id : ids(1'000)) {
    s.id = id;
    log.record(s);
  }
  for (auto _ : state) {
    auto batch = log.batch(log.revision() - 200, 200, state.range(0) != 0);
    benchmark::DoNotOptimize(batch);
  }
  state.SetItemsProcessed(state.iterations() * 200);
  state.SetLabel(state.range(0) ? "with bodies" : "without bodies");
}

BENCHMARK(BM_SessionLog_Record_BaselineCopy);
BENCHMARK(BM_SessionLog_Record);
BENCHMARK(BM_SessionLog_Batch)->Arg(0)->Arg(1);

}  // namespace
