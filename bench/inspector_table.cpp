// The Requests tab's table over the Inspector store. Ten seconds of 10 000 sessions a second
// arriving at 60 frames a second (each session seen new and then once more when it completes),
// on manual time: the longest frame's work of the store's publication, the table's row changes
// and the workspace's counts, sidebar and texts. And a new scope or query over 100 000 sessions
// (the store's cap lifted), and each keystroke of a query typed over them, aiming at one frame of
// 16 ms.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>

#include "corvane/app/inspector/requests/FixedInspectorEnvironment.hpp"
#include "corvane/app/inspector/requests/RequestsWorkspaceModel.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace {

using namespace std::chrono_literals;
using corvane::InspectorSession;
using corvane::InspectorSessionBatch;

InspectorSession sample(std::int64_t n, bool complete) {
  const char* programs[] = {"/usr/lib/firefox/firefox", "/usr/bin/curl", "/usr/bin/thunderbird",
                            "/usr/share/spotify/spotify"};
  const char* hosts[] = {"api.github.com",          "www.example.com",  "imap.mail.test",
                         "spclient.wg.spotify.com", "cdn.jsdelivr.net", "fonts.gstatic.com"};
  InspectorSession s;
  s.id = corvane::Uuid::random();
  s.sequence = n;
  s.app.path = programs[n % 4];
  s.remote = {"93.184.216.34", 443, std::nullopt};
  s.serverName = hosts[(n / 4) % 6];
  s.phase = complete ? corvane::SessionPhase::complete : corvane::SessionPhase::open;
  s.request = corvane::HTTPRequestRecord{"GET", "/v1/items/" + std::to_string(n) + "?page=2", "HTTP/1.1", {}, {}};
  if (complete) {
    s.response = corvane::HTTPResponseRecord{n % 9 == 0 ? 404 : 200, "", {{"Content-Type", "application/json"}}, {}};
    s.timing.completed = 0.120;
  }
  s.bytesSent = 300;
  s.bytesReceived = complete ? 2400 : 0;
  return s;
}

// The log as the bench writes it: each table fetch waits for the next frame's batch.
class FrameFeed final : public corvane::InspectorSessionFeed {
 public:
  void fetch(std::int64_t, std::int64_t, bool bodies, Done done) override {
    if (!bodies) waiting.push_back(std::move(done));
  }
  void answer(std::vector<InspectorSession> sessions) {
    if (waiting.empty()) return;
    auto done = std::move(waiting.front());
    waiting.pop_front();
    cursor += static_cast<std::int64_t>(sessions.size());
    done(InspectorSessionBatch{std::move(sessions), cursor, false});
  }
  std::deque<Done> waiting;
  std::int64_t cursor = 0;
};

struct Bench {
  explicit Bench(std::size_t cap)
      : clock(std::make_shared<corvane::ManualClock>()),
        scheduler(std::make_shared<corvane::ManualScheduler>(clock)),
        feed(std::make_shared<FrameFeed>()),
        environment(feed, scheduler, cap) {
    corvane::InspectorSettings settings;
    settings.enabled = true;
    settings.apps = {corvane::AppMatcher::path("/usr/bin/curl")};
    environment.applyInspector(settings);
    environment.inspectorStore().startViewing();
    model = std::make_unique<corvane::RequestsWorkspaceModel>(corvane::RequestsWorkspaceParts{&environment, nullptr});
    model->tableAppeared();
  }
  // Answers the waiting fetch, then lets the frame's publication run (and the next poll ask).
  void frame(std::vector<InspectorSession> sessions) {
    for (int i = 0; i < 50 && feed->waiting.empty(); ++i) scheduler->advance(1ms);
    feed->answer(std::move(sessions));
    scheduler->advance(corvane::InspectorStore::frameInterval);
  }
  std::shared_ptr<corvane::ManualClock> clock;
  std::shared_ptr<corvane::ManualScheduler> scheduler;
  std::shared_ptr<FrameFeed> feed;
  corvane::FixedInspectorEnvironment environment;
  std::unique_ptr<corvane::RequestsWorkspaceModel> model;
};

void tenThousandSessionsASecondAtSixtyFrames(benchmark::State& state) {
  double longestMs = 0;
  double meanMs = 0;
  double rows = 0;
  for (auto _ : state) {
    Bench bench(5000);
    // A query that keeps most rows, so insertions, updates and the cap's removals all happen.
    bench.model->setFilterText("-status:404");
    constexpr int frames = 600;
    constexpr std::int64_t perFrame = 10'000 / 60;
    std::int64_t next = 1;
    std::vector<InspectorSession> opened;
    double total = 0;
    double longest = 0;
    for (int f = 0; f < frames; ++f) {
      std::vector<InspectorSession> batch;
      batch.reserve(2 * perFrame);
      // Last frame's sessions complete; this frame's open.
      for (InspectorSession& s : opened) {
        InspectorSession done = sample(s.sequence, true);
        done.id = s.id;
        batch.push_back(std::move(done));
      }
      opened.clear();
      for (std::int64_t i = 0; i < perFrame; ++i) opened.push_back(sample(next++, false));
      batch.insert(batch.end(), opened.begin(), opened.end());
      const auto started = std::chrono::steady_clock::now();
      bench.frame(std::move(batch));
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
      total += ms;
      longest = std::max(longest, ms);
    }
    longestMs = std::max(longestMs, longest);
    meanMs = total / frames;
    rows = static_cast<double>(bench.model->table()->rowCount());
  }
  state.counters["longest_frame_ms"] = longestMs;
  state.counters["mean_frame_ms"] = meanMs;
  state.counters["rows"] = rows;
}
BENCHMARK(tenThousandSessionsASecondAtSixtyFrames)->Unit(benchmark::kMillisecond)->Iterations(2);

// One change of scope or query over 100 000 sessions, each iteration alternating between
// narrowing and showing everything again.
void scopeAndQueryOverAHundredThousand(benchmark::State& state) {
  Bench bench(100'000);
  std::vector<InspectorSession> all;
  all.reserve(100'000);
  for (std::int64_t n = 1; n <= 100'000; ++n) all.push_back(sample(n, true));
  bench.frame(std::move(all));
  const int which = static_cast<int>(state.range(0));
  bool narrowed = false;
  double shown = 0;
  for (auto _ : state) {
    narrowed = !narrowed;
    if (which == 0) {
      bench.model->setFilterText(narrowed ? QStringLiteral("host:api status:>=400 OR app:curl") : QString());
    } else {
      bench.model->selectScope(narrowed ? QStringLiteral("host:api.github.com") : QStringLiteral("all"));
    }
    shown = narrowed ? static_cast<double>(bench.model->table()->rowCount()) : shown;
  }
  state.counters["rows"] = static_cast<double>(bench.model->table()->allCount());
  state.counters["narrowed_rows"] = shown;
}
BENCHMARK(scopeAndQueryOverAHundredThousand)->Arg(0)->ArgName("query0_scope1")->Arg(1)->Unit(benchmark::kMillisecond);

// Typing a query over 100 000 sessions, one keystroke an iteration: each text extends the one
// before (the first after an empty field), so the rows shown shrink step by step.
void typingOverAHundredThousand(benchmark::State& state) {
  Bench bench(100'000);
  std::vector<InspectorSession> all;
  all.reserve(100'000);
  for (std::int64_t n = 1; n <= 100'000; ++n) all.push_back(sample(n, true));
  bench.frame(std::move(all));
  const QString typed = QStringLiteral("items/4");
  qsizetype length = 0;
  double longest = 0;
  for (auto _ : state) {
    length = length % typed.size() + 1;
    const auto started = std::chrono::steady_clock::now();
    bench.model->setFilterText(typed.left(length));
    longest = std::max(longest,
                       std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
  }
  state.counters["longest_keystroke_ms"] = longest;
  state.counters["rows"] = static_cast<double>(bench.model->table()->allCount());
}
BENCHMARK(typingOverAHundredThousand)->Unit(benchmark::kMillisecond);

}  // namespace
