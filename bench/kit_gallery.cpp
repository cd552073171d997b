// Laying out and drawing the kit gallery's two pages offscreen with Qt Quick's software renderer,
// against an empty window of the first page's size: frames per second (items_per_second) of each,
// and the time to load each page.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <cstdlib>
#include <memory>

#include "corvane/app/kit/KitEngine.hpp"
#include "corvane/app/kit/QmlView.hpp"
#include "support/QtBenchmarkMain.hpp"

namespace {

// One application for the whole run, made before the first benchmark needs it.
struct Stage {
  QQmlEngine engine;
  corvane::QmlView view{engine};
  Stage() { corvane::kit::prepareEngine(engine); }
};

void renderFrames(benchmark::State& state, QQuickWindow* window) {
  window->show();
  QCoreApplication::processEvents();
  for (auto _ : state) {
    // A changed size makes every frame lay out and draw again, not reuse the last picture.
    window->resize(window->width() + ((state.iterations() % 2) ? 1 : -1), window->height());
    const QImage frame = window->grabWindow();
    benchmark::DoNotOptimize(frame.constBits());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_EmptyWindowFrame(benchmark::State& state) {
  Stage stage;
  if (!stage.view.loadData("import QtQuick\nRectangle { width: 1360; height: 1330; color: 'white' }\n",
                           QUrl("qrc:/bench/Empty.qml"))) {
    state.SkipWithError("the empty view did not load");
    return;
  }
  renderFrames(state, stage.view.window());
}
BENCHMARK(BM_EmptyWindowFrame)->Unit(benchmark::kMillisecond);

void galleryFrame(benchmark::State& state, const char* page) {
  Stage stage;
  if (!stage.view.loadType("Corvane.Kit", page)) {
    state.SkipWithError("the gallery did not load");
    return;
  }
  renderFrames(state, stage.view.window());
}

void galleryLoad(benchmark::State& state, const char* page) {
  Stage stage;
  for (auto _ : state) {
    if (!stage.view.loadType("Corvane.Kit", page)) {
      state.SkipWithError("the gallery did not load");
      return;
    }
    benchmark::DoNotOptimize(stage.view.window());
  }
}

void BM_KitGalleryFrame(benchmark::State& state) { galleryFrame(state, "KitGallery"); }
BENCHMARK(BM_KitGalleryFrame)->Unit(benchmark::kMillisecond);

void BM_KitGalleryPanesFrame(benchmark::State& state) { galleryFrame(state, "KitGalleryPanes"); }
BENCHMARK(BM_KitGalleryPanesFrame)->Unit(benchmark::kMillisecond);

void BM_KitGalleryLoad(benchmark::State& state) { galleryLoad(state, "KitGallery"); }
BENCHMARK(BM_KitGalleryLoad)->Unit(benchmark::kMillisecond);

void BM_KitGalleryPanesLoad(benchmark::State& state) { galleryLoad(state, "KitGalleryPanes"); }
BENCHMARK(BM_KitGalleryPanesLoad)->Unit(benchmark::kMillisecond);

}  // namespace

CORVANE_QT_BENCHMARK_MAIN(QGuiApplication)
