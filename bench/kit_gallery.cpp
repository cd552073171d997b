// Laying out and drawing the kit gallery offscreen with Qt Quick's software renderer, against an
// empty window of the same size: frames per second (items_per_second) of each.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <cstdlib>
#include <memory>

#include "corvane/app/kit/KitEngine.hpp"
#include "corvane/app/kit/QmlView.hpp"

namespace {

// One application for the whole run, made before the first benchmark needs it.
void ensureApplication() {
  static std::unique_ptr<QGuiApplication> application;
  if (application) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  static int argc = 1;
  static char name[] = "corvane_bench_kit_gallery";
  static char* argv[] = {name, nullptr};
  application = std::make_unique<QGuiApplication>(argc, argv);
}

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
  ensureApplication();
  Stage stage;
  if (!stage.view.loadData("import QtQuick\nRectangle { width: 1360; height: 1330; color: 'white' }\n", QUrl("qrc:/bench/Empty.qml"))) {
    state.SkipWithError("the empty view did not load");
    return;
  }
  renderFrames(state, stage.view.window());
}
BENCHMARK(BM_EmptyWindowFrame)->Unit(benchmark::kMillisecond);

void BM_KitGalleryFrame(benchmark::State& state) {
  ensureApplication();
  Stage stage;
  if (!stage.view.loadType("Corvane.Kit", "KitGallery")) {
    state.SkipWithError("the gallery did not load");
    return;
  }
  renderFrames(state, stage.view.window());
}
BENCHMARK(BM_KitGalleryFrame)->Unit(benchmark::kMillisecond);

void BM_KitGalleryLoad(benchmark::State& state) {
  ensureApplication();
  Stage stage;
  for (auto _ : state) {
    if (!stage.view.loadType("Corvane.Kit", "KitGallery")) {
      state.SkipWithError("the gallery did not load");
      return;
    }
    benchmark::DoNotOptimize(stage.view.window());
  }
}
BENCHMARK(BM_KitGalleryLoad)->Unit(benchmark::kMillisecond);

}  // namespace
