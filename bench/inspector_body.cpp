// The session detail's body of an 8 MiB JSON answer (gzip, as the filter keeps it): what the
// worker does (undo the coding, re-indent, cut lines), and the whole way from selecting the session
// to the response pane's first drawn page of the body, offscreen with Qt Quick's software renderer.
// Goal: under 100 ms from selection to the first page (the start of the body is laid out first;
// the whole follows, whole_body_ms), the main thread never held for a frame.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <cstdlib>
#include <memory>

#include "corvane/app/inspector/panes/BodyLayout.hpp"
#include "corvane/app/inspector/panes/DemoExchanges.hpp"
#include "corvane/app/inspector/panes/ResponsePaneModel.hpp"
#include "corvane/app/kit/KitEngine.hpp"
#include "corvane/app/kit/QmlView.hpp"
#include "support/QtBenchmarkMain.hpp"

namespace {

using namespace corvane;

constexpr std::size_t bodySize = 8 * 1024 * 1024;

// Two sessions with different ids and bodies, so no selection finds the last one's layout.
const std::vector<InspectorSession>& sessions() {
  static const std::vector<InspectorSession> made = [] {
    std::vector<InspectorSession> list{demoLargeJSONExchange(bodySize), demoLargeJSONExchange(bodySize - 4096)};
    list[1].id = Uuid::random();
    return list;
  }();
  return made;
}

int countNamed(QQuickItem* item, const QString& name) {
  int count = item->objectName() == name && item->isVisible() ? 1 : 0;
  for (QQuickItem* child : item->childItems()) count += countNamed(child, name);
  return count;
}

void BM_Body8MiB_WorkerLayout(benchmark::State& state) {
  const HTTPResponseRecord& response = *sessions()[0].response;
  std::size_t lines = 0;
  for (auto _ : state) {
    const BodyLayout layout = layOutBody(response.body, response.body.contentType, response.headers);
    lines = layout.lines.size();
    benchmark::DoNotOptimize(layout.lines.data());
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["compressed_bytes"] = static_cast<double>(response.body.data.size());
}
BENCHMARK(BM_Body8MiB_WorkerLayout)->Unit(benchmark::kMillisecond);

void BM_Body8MiB_SelectionToFirstPage(benchmark::State& state) {
  ResponsePaneModel model;
  QQmlEngine engine;
  kit::prepareEngine(engine);
  QmlView view(engine);
  model.selectTab(static_cast<int>(ResponsePaneTab::body));
  if (!view.loadType(QStringLiteral("Corvane.Inspector.Panes"), QStringLiteral("ResponsePane"),
                     {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)}})) {
    state.SkipWithError("the response pane did not load");
    return;
  }
  QQuickWindow* window = view.window();
  QQuickItem* root = view.rootItem();
  root->setWidth(640);
  root->setHeight(720);
  window->resize(640, 720);
  view.show();
  QCoreApplication::processEvents();
  // The longest the main thread was held by one step of the way, over all iterations but the
  // first (which also compiles the views' delegates and loads the font).
  double longestStep = 0;
  // The same while the rest of the body is laid out and its rows go in, and the first page's frame.
  double longestRest = 0;
  double longestFrame = 0;
  // The longest the whole body took until it was all shown.
  double wholeBody = 0;
  std::size_t at = 0;
  for (auto _ : state) {
    if (at == 1) longestStep = longestFrame = longestRest = 0;
    const auto started = std::chrono::steady_clock::now();
    model.show(sessions()[at++ % 2], false);
    while (model.body()->state() != BodyViewModel::State::Lines) {
      const auto before = std::chrono::steady_clock::now();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      longestStep = std::max(
          longestStep, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
      if (std::chrono::steady_clock::now() - started > std::chrono::seconds(20)) {
        state.SkipWithError("the body was never laid out");
        return;
      }
    }
    // The first page: the list's delegates made and the frame drawn.
    const auto before = std::chrono::steady_clock::now();
    const QImage frame = window->grabWindow();
    longestFrame = std::max(
        longestFrame, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
    benchmark::DoNotOptimize(frame.constBits());
    if (countNamed(root, QStringLiteral("textLine")) == 0) {
      state.SkipWithError("no line was drawn");
      return;
    }
    // The rest of the body, outside the timed part: the next selection starts from a settled pane.
    state.PauseTiming();
    const auto waited = std::chrono::steady_clock::now();
    while (model.body()->finishing() || model.body()->lines()->inserting()) {
      const auto before = std::chrono::steady_clock::now();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      longestRest = std::max(
          longestRest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
    }
    wholeBody = std::max(wholeBody,
                         std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    benchmark::DoNotOptimize(waited);
    state.ResumeTiming();
  }
  state.counters["whole_body_ms"] = wholeBody;
  state.counters["longest_step_to_page_ms"] = longestStep;
  state.counters["longest_step_after_ms"] = longestRest;
  state.counters["first_frame_ms"] = longestFrame;
  state.counters["lines"] = model.body()->lines()->count();
}
BENCHMARK(BM_Body8MiB_SelectionToFirstPage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

CORVANE_QT_BENCHMARK_MAIN(QGuiApplication)
