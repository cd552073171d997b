// The traffic widget: one snapshot file read, decoded and laid out as the views show it (with and
// without drawing a frame), and the memory the widget holds after an hour of snapshots (3 600, one a
// second, each naming other programs), reported as a counter.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "corvane/app/kit/KitEngine.hpp"
#include "corvane/app/kit/QmlView.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/shared/traffic/WidgetSnapshotFile.hpp"
#include "corvane/widget/TrafficProvider.hpp"
#include "corvane/widget/TrafficReloader.hpp"
#include "corvane/widget/TrafficWidgetModel.hpp"
#include "support/QtBenchmarkMain.hpp"

namespace {

using namespace corvane;
namespace fs = std::filesystem;

constexpr Date now = Date::fromUnix(1773144000);

TrafficSnapshot snapshotOf(int programs, int round) {
  TrafficSnapshot s;
  s.generatedAt = now;
  s.upBytesPerSecond = 48000 + round;
  s.downBytesPerSecond = 1400000 + round;
  for (int i = 0; i < programs; ++i) {
    const std::string name = "program-" + std::to_string((round + i) % 400);
    s.topApps.push_back({name, "deb." + name + ".bin", "/usr/bin/" + name, 1000.0 * (i + 1), 90000.0 * (i + 1)});
  }
  return s;
}

// The widget's reading and views on one scratch snapshot file.
struct Widget {
  fs::path folder;
  fs::path file;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  QQmlEngine engine;
  std::unique_ptr<TrafficWidgetModel> model;
  std::unique_ptr<QmlView> view;
  std::unique_ptr<TrafficProvider> provider;

  Widget() {
    std::string pattern = (fs::temp_directory_path() / "corvane-bench-widget-XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
    file = folder / "traffic.json";
    { std::ofstream(file) << *json::toText(snapshotOf(5, 0)); }
    fs::permissions(file, fs::perms(0600));
    clock->setNow(now + 1);
    kit::prepareEngine(engine);
    model = std::make_unique<TrafficWidgetModel>(nullptr);
    model->setFamily(TrafficWidgetModel::Family::Medium);
    provider = std::make_unique<TrafficProvider>(clock, [this] { return readWidgetSnapshot(file); });
  }
  ~Widget() {
    view.reset();
    model.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  bool show() {
    view = std::make_unique<QmlView>(engine);
    if (!view->loadType(QStringLiteral("Corvane.Widget"), QStringLiteral("TrafficWidgetView"),
                        {{QStringLiteral("model"), QVariant::fromValue<QObject*>(model.get())}})) {
      return false;
    }
    view->window()->resize(model->widgetWidth(), model->widgetHeight());
    view->window()->show();
    QCoreApplication::processEvents();
    return true;
  }
};

long residentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// What a change of the file costs before the frame: read, decode, decide, hand to the views.
void BM_SnapshotReadAndLaidOut(benchmark::State& state) {
  Widget widget;
  if (!widget.show()) {
    state.SkipWithError("the widget's view did not load");
    return;
  }
  for (auto _ : state) {
    widget.model->setEntry(widget.provider->timeline().entry);
    // The bindings and the rows' delegates follow before the next frame.
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(widget.model->downNumber());
  }
}
BENCHMARK(BM_SnapshotReadAndLaidOut)->Unit(benchmark::kMicrosecond);

// The same with the frame drawn on the software renderer.
void BM_SnapshotReadLaidOutAndDrawn(benchmark::State& state) {
  Widget widget;
  if (!widget.show()) {
    state.SkipWithError("the widget's view did not load");
    return;
  }
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    { std::ofstream(widget.file, std::ios::trunc) << *json::toText(snapshotOf(5, ++round)); }
    state.ResumeTiming();
    widget.model->setEntry(widget.provider->timeline().entry);
    const QImage frame = widget.view->window()->grabWindow();
    benchmark::DoNotOptimize(frame.constBits());
  }
}
BENCHMARK(BM_SnapshotReadLaidOutAndDrawn)->Unit(benchmark::kMicrosecond);

// From the application's write (a new file renamed into place) to the entry on show: the folder's
// watch, the reading and the views, as the widget's event loop runs them.
void BM_WriteToShown(benchmark::State& state) {
  Widget widget;
  if (!widget.show()) {
    state.SkipWithError("the widget's view did not load");
    return;
  }
  int shown = 0;
  TrafficReloader reloader(*widget.provider, widget.file, widget.clock, [&](const TrafficEntry& entry) {
    widget.model->setEntry(entry);
    ++shown;
  });
  reloader.start();
  int round = 0;
  for (auto _ : state) {
    const fs::path next = widget.folder / "traffic.json.next";
    const TrafficSnapshot written = snapshotOf(5, ++round);
    { std::ofstream(next) << *json::toText(written); }
    fs::permissions(next, fs::perms(0600));
    fs::rename(next, widget.file);
    // The staging file's own appearance is seen too: what counts is the new figures on show.
    const auto seen = [&] { return widget.model->entry().snapshot == written; };
    QElapsedTimer waited;
    waited.start();
    while (!seen() && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    if (!seen()) {
      state.SkipWithError("the write was not seen within 5 s");
      return;
    }
  }
  benchmark::DoNotOptimize(shown);
}
BENCHMARK(BM_WriteToShown)->Unit(benchmark::kMillisecond)->UseRealTime();

// An hour of snapshots, each with other programs: the resident memory after it, and its growth
// over the second half hour (flat: nothing kept per snapshot).
void BM_AnHourOfSnapshots(benchmark::State& state) {
  Widget widget;
  if (!widget.show()) {
    state.SkipWithError("the widget's view did not load");
    return;
  }
  long half = 0;
  for (auto _ : state) {
    for (int second = 0; second < 3600; ++second) {
      if (second == 1800) half = residentKiB();
      widget.model->setEntry({now + second, snapshotOf(5, second), true});
      QCoreApplication::processEvents();
      // The rows' delegates that went are deleted as the event loop deletes them between frames.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  const long end = residentKiB();
  state.counters["resident_MiB"] = static_cast<double>(end) / 1024.0;
  state.counters["second_half_growth_KiB"] = static_cast<double>(end - half);
}
BENCHMARK(BM_AnHourOfSnapshots)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

CORVANE_QT_BENCHMARK_MAIN(QGuiApplication)
