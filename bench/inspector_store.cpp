// The Inspector's session store. Ten seconds of 10 000 sessions a second recorded into the
// filter's session log at its default capacity, polled by the store on manual time with a
// millisecond's round trip: no session may be missed, and no turn of the main thread (merges, the
// frame's publication of the table) may take over 8 ms. And the table and a search over it with
// 100 000 sessions (the store's cap lifted), within a frame of 16 ms.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>

#include "corvane/app/inspector/data/InspectorQuery.hpp"
#include "corvane/app/inspector/data/InspectorStore.hpp"
#include "corvane/filter/inspector/capture/InspectorSessionLog.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace {

using namespace std::chrono_literals;
using corvane::InspectorSession;
using corvane::InspectorSessionBatch;
using corvane::InspectorStore;

InspectorSession sample(std::int64_t n) {
  const char* programs[] = {"/usr/lib/firefox/firefox", "/usr/bin/curl", "/usr/bin/thunderbird",
                            "/usr/share/spotify/spotify"};
  const char* hosts[] = {"api.github.com", "www.example.com", "imap.mail.test", "spclient.wg.spotify.com"};
  InspectorSession s;
  s.id = corvane::Uuid::random();
  s.app.path = programs[n % 4];
  s.remote = {"93.184.216.34", 443, std::nullopt};
  s.serverName = hosts[(n / 4) % 4];
  s.phase = corvane::SessionPhase::complete;
  s.request = corvane::HTTPRequestRecord{
      "GET", "/v1/items/" + std::to_string(n) + "?page=2", "HTTP/1.1", {{"Host", hosts[(n / 4) % 4]}}, {}};
  s.response = corvane::HTTPResponseRecord{n % 9 == 0 ? 404 : 200, "", {{"Content-Type", "application/json"}}, {}};
  return s;
}

// The filter's side of the feed: requests wait until the filter's thread serves them, and the
// replies come back to the main thread's queue, as the client hands decoded batches over.
class LogFeed final : public corvane::InspectorSessionFeed {
 public:
  void fetch(std::int64_t cursor, std::int64_t limit, bool bodies, Done done) override {
    waiting.push_back({cursor, limit, bodies, std::move(done)});
  }
  void serve(const corvane::InspectorSessionLog& log, corvane::Scheduler& mainThread) {
    while (!waiting.empty()) {
      Request request = std::move(waiting.front());
      waiting.pop_front();
      auto batch = std::make_shared<InspectorSessionBatch>(log.batch(request.cursor, request.limit, request.bodies));
      mainThread.post([done = std::move(request.done), batch] { done(std::move(*batch)); });
    }
  }

 private:
  struct Request {
    std::int64_t cursor;
    std::int64_t limit;
    bool bodies;
    Done done;
  };
  std::deque<Request> waiting;
};

void recordTenThousandSessionsASecond(benchmark::State& state) {
  double longestTurnMs = 0;
  double missed = 0;
  double rows = 0;
  for (auto _ : state) {
    auto clock = std::make_shared<corvane::ManualClock>();
    auto scheduler = std::make_shared<corvane::ManualScheduler>(clock);
    corvane::InspectorSessionLog log(corvane::InspectorSessionLog::defaultCapacity,
                                     corvane::InspectorSessionLog::defaultByteBudget,
                                     corvane::InspectorSessionLog::defaultMemoryBudget, 1);
    auto feed = std::make_shared<LogFeed>();
    InspectorStore::Options options;
    options.feed = feed;
    options.mainThread = scheduler;
    options.clock = clock;
    options.background = [](std::function<void()> work) { work(); };
    InspectorStore store(options);
    store.startViewing();
    std::chrono::nanoseconds longest{0};
    std::int64_t n = 0;
    for (int ms = 0; ms < 10'000; ++ms) {
      for (int k = 0; k < 10; ++k) log.store(sample(n++));
      feed->serve(log, *scheduler);
      const auto started = std::chrono::steady_clock::now();
      scheduler->advance(1ms);
      longest = std::max<std::chrono::nanoseconds>(longest, std::chrono::steady_clock::now() - started);
    }
    longestTurnMs = std::chrono::duration<double, std::milli>(longest).count();
    missed = store.missedSome() ? 1 : 0;
    rows = static_cast<double>(store.rows().size());
    store.stopViewing();
  }
  state.counters["longestTurnMs"] = longestTurnMs;
  state.counters["missed"] = missed;
  state.counters["rows"] = rows;
}
BENCHMARK(recordTenThousandSessionsASecond)->Unit(benchmark::kMillisecond)->Iterations(1);

// 100 000 sessions in the table; each round one session changes, the table is laid out again and
// searched, as the view does on the next frame: once by each row's subject, once by the store's
// search index (both must keep the same rows).
void tableAndSearchOverAHundredThousand(benchmark::State& state) {
  auto clock = std::make_shared<corvane::ManualClock>();
  auto scheduler = std::make_shared<corvane::ManualScheduler>(clock);
  corvane::InspectorSessionLog log(200'000, std::int64_t{1} << 40, std::int64_t{1} << 40, 1);
  auto feed = std::make_shared<LogFeed>();
  InspectorStore::Options options;
  options.feed = feed;
  options.mainThread = scheduler;
  options.maxEntries = 100'000;
  InspectorStore store(options);
  std::vector<InspectorSession> recorded;
  for (std::int64_t n = 0; n < 100'000; ++n) recorded.push_back(log.record(sample(n)));
  store.startViewing();
  while (store.rows().size() < 100'000) {
    feed->serve(log, *scheduler);
    scheduler->advance(InspectorStore::pollInterval);
  }
  namespace Q = corvane::InspectorQuery;
  const Q::Query query = Q::parse("host:api status:>=400 OR app:curl");
  const Q::Needs needs = query.needs();
  std::size_t kept = 0;
  std::size_t keptByIndex = 0;
  std::int64_t round = 0;
  std::chrono::nanoseconds tableTime{0};
  std::chrono::nanoseconds searchTime{0};
  std::chrono::nanoseconds indexTime{0};
  for (auto _ : state) {
    state.PauseTiming();
    InspectorSession changed = recorded[static_cast<std::size_t>(round++ % 100'000)];
    changed.bytesReceived += 1;
    log.record(changed);
    scheduler->advance(InspectorStore::pollInterval);
    feed->serve(log, *scheduler);
    state.ResumeTiming();
    // The reply merged, the frame's table laid out and searched.
    const auto started = std::chrono::steady_clock::now();
    scheduler->runPending();
    const std::vector<InspectorSession>& rows = store.rows();
    const auto laidOut = std::chrono::steady_clock::now();
    kept = 0;
    for (const InspectorSession& session : rows) kept += query.matches(Q::subject(session, needs));
    benchmark::DoNotOptimize(kept);
    const auto searched = std::chrono::steady_clock::now();
    // The same search over the store's index, as the table runs it.
    const corvane::InspectorSearchIndex::Flags flags = store.searchIndex().matching(query);
    keptByIndex = static_cast<std::size_t>(std::count(flags.begin(), flags.end(), std::uint8_t{1}));
    benchmark::DoNotOptimize(keptByIndex);
    tableTime += laidOut - started;
    searchTime += searched - laidOut;
    indexTime += std::chrono::steady_clock::now() - searched;
  }
  const double rounds = static_cast<double>(std::max<std::int64_t>(round, 1));
  state.counters["tableMs"] = std::chrono::duration<double, std::milli>(tableTime).count() / rounds;
  state.counters["searchMs"] = std::chrono::duration<double, std::milli>(searchTime).count() / rounds;
  state.counters["rows"] = static_cast<double>(store.rows().size());
  state.counters["kept"] = static_cast<double>(kept);
  state.counters["indexSearchMs"] = std::chrono::duration<double, std::milli>(indexTime).count() / rounds;
  state.counters["keptByIndex"] = static_cast<double>(keptByIndex);
}
BENCHMARK(tableAndSearchOverAHundredThousand)->Unit(benchmark::kMillisecond);

}  // namespace
