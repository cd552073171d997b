// The traffic data of the application: the 30-day history file of 200 programs loaded and saved,
// one snapshot of 12 programs ingested by the throughput monitor with its history, 240 chart
// points from 1 800 samples, and the throughput plate drawn from them offscreen.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <filesystem>
#include <memory>
#include <string>

#include "corvane/app/kit/KitEngine.hpp"
#include "corvane/app/kit/QmlView.hpp"
#include "corvane/app/traffic/GeekThroughputPlateModel.hpp"
#include "corvane/app/traffic/ThroughputMonitor.hpp"
#include "corvane/app/traffic/TrafficFiles.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"
#include "support/QtBenchmarkMain.hpp"

namespace {

using namespace corvane;

constexpr Date now = Date::fromUnix(1773144000);

TrafficHistory fullHistory() {
  TrafficHistory history;
  for (int day = 0; day < 30; ++day) {
    const std::string key = TrafficHistory::dayKey(now - 86400.0 * day);
    for (int program = 0; program < 200; ++program) {
      const std::string app = "deb.program-" + std::to_string(program) + ".bin";
      history.days[key][app] = {1234567.0 * (program + 1) + day, 98765432.0 * (program + 1) + day};
      history.apps[app] = {"Program " + std::to_string(program), "/usr/bin/program-" + std::to_string(program)};
    }
  }
  return history;
}

struct HistoryFile {
  std::filesystem::path folder;
  std::unique_ptr<TrafficHistoryStore> store;
  HistoryFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-bench-traffic-XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
    store = std::make_unique<TrafficHistoryStore>(folder / "traffic-history.json", std::make_shared<ManualClock>(now));
    store->save(fullHistory());
  }
  ~HistoryFile() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

void BM_HistoryLoad30Days200Programs(benchmark::State& state) {
  HistoryFile file;
  for (auto _ : state) {
    TrafficHistory loaded = file.store->load();
    benchmark::DoNotOptimize(loaded.days.size());
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file.store->file()));
}
BENCHMARK(BM_HistoryLoad30Days200Programs)->Unit(benchmark::kMillisecond);

void BM_HistorySave30Days200Programs(benchmark::State& state) {
  HistoryFile file;
  const TrafficHistory history = fullHistory();
  for (auto _ : state) benchmark::DoNotOptimize(file.store->save(history));
}
BENCHMARK(BM_HistorySave30Days200Programs)->Unit(benchmark::kMillisecond);

// What the main thread does for a save now that the file is written on a thread of its own: it
// hands over a copy of the history.
void BM_HistoryHandOff30Days200Programs(benchmark::State& state) {
  const TrafficHistory history = fullHistory();
  for (auto _ : state) {
    TrafficHistory copy = history;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_HistoryHandOff30Days200Programs)->Unit(benchmark::kMillisecond);

struct Monitor {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(now);
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  TrafficFeed feed;
  std::unique_ptr<ThroughputMonitor> monitor;
  explicit Monitor(bool withFeed) {
    ThroughputMonitor::Links links;
    links.feed = withFeed ? &feed : nullptr;
    links.clock = clock;
    links.scheduler = scheduler;
    links.loadHistory = [](std::function<void(TrafficHistory)> done) { done(TrafficHistory{}); };
    links.writeHistory = [](const TrafficHistory&) { return true; };
    monitor = std::make_unique<ThroughputMonitor>(std::move(links));
    monitor->start();
  }
};

TrafficSnapshot snapshotOf12(Date at) {
  TrafficSnapshot snapshot;
  snapshot.generatedAt = at;
  snapshot.downBytesPerSecond = 812000;
  snapshot.upBytesPerSecond = 120000;
  for (int i = 0; i < 12; ++i) {
    snapshot.topApps.push_back({"Program " + std::to_string(i), "deb.program-" + std::to_string(i) + ".bin",
                                "/usr/bin/program-" + std::to_string(i), 1000.0 * (i + 1), 9000.0 * (i + 1)});
  }
  return snapshot;
}

void BM_IngestSnapshotOf12Programs(benchmark::State& state) {
  Monitor m(true);
  TrafficSnapshot snapshot = snapshotOf12(now);
  for (auto _ : state) {
    m.clock->setNow(m.clock->now() + 1);
    snapshot.generatedAt = m.clock->now();
    m.feed.publish(snapshot);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IngestSnapshotOf12Programs)->Unit(benchmark::kMicrosecond);

void fill1800(ThroughputMonitor& monitor) {
  for (int i = 0; i < 1800; ++i) {
    monitor.append({now + i, 600000.0 + (i % 37) * 9000.0, 150000.0 + (i % 23) * 4000.0}, now + i);
  }
}

void BM_ChartPointsFrom1800Samples(benchmark::State& state) {
  Monitor m(false);
  fill1800(*m.monitor);
  for (auto _ : state) {
    auto points = m.monitor->chartPoints();
    benchmark::DoNotOptimize(points.data());
  }
}
BENCHMARK(BM_ChartPointsFrom1800Samples)->Unit(benchmark::kMicrosecond);

void BM_ThroughputPlateDrawnOffscreen(benchmark::State& state) {
  Monitor m(true);
  fill1800(*m.monitor);
  m.feed.publish(snapshotOf12(m.clock->now()));
  GeekThroughputPlateModel model(m.monitor.get(), nullptr, false);
  QQmlEngine engine;
  kit::prepareEngine(engine);
  QmlView view(engine);
  if (!view.loadType(QStringLiteral("Corvane.Traffic"), QStringLiteral("GeekThroughputPlate"),
                     {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)}})) {
    state.SkipWithError("the plate did not load");
    return;
  }
  QQuickWindow* window = view.window();
  view.rootItem()->setSize(QSizeF(360, 160));
  window->resize(360, 160);
  window->show();
  QCoreApplication::processEvents();
  for (auto _ : state) {
    // A new sample each frame: the model recomputes its 240 points and the chart draws anew.
    m.clock->setNow(m.clock->now() + 1);
    TrafficSnapshot snapshot = snapshotOf12(m.clock->now());
    snapshot.downBytesPerSecond = 600000.0 + static_cast<double>(state.iterations() % 50) * 7000.0;
    m.feed.publish(snapshot);
    model.flush();
    const QImage frame = window->grabWindow();
    benchmark::DoNotOptimize(frame.constBits());
  }
}
BENCHMARK(BM_ThroughputPlateDrawnOffscreen)->Unit(benchmark::kMillisecond);

}  // namespace

CORVANE_QT_BENCHMARK_MAIN(QGuiApplication)
