// The Mini Earth on the real world file: range-less benchmarks of the relief mesh's build (off the
// main thread in the program; aim 300 ms), of the destination layer for 40 destinations with a
// frame step (the CPU's share of a frame on a change of destinations), and of a whole frame of the
// globe with 40 arcs at 900 x 560, drawn by Qt Quick 3D and read back (aim 50 ms on Mesa's software
// renderer). The frame needs an OpenGL-capable display (Xvfb will do); without one it is skipped.

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSurfaceFormat>
#include <cstdlib>
#include <functional>

#include "MiniEarthGeometry.hpp"
#include "corvane/app/map/MiniEarthStage.hpp"
#include "support/MapBenchData.hpp"
#include "support/Quick3DBenchmarkMain.hpp"

namespace corvane {
namespace {

const WorldFile* world() {
  static const auto file = readWorldFile(CORVANE_BUILT_WORLD_FILE);
  return file ? &*file : nullptr;
}

void MiniEarthMeshBuild(benchmark::State& state) {
  const WorldFile* file = world();
  if (!file) {
    state.SkipWithError("The built world file could not be read.");
    return;
  }
  for (auto _ : state) {
    auto mesh = MiniEarthMesh::build(file->mask, MiniEarthMesh::subdivisions);
    benchmark::DoNotOptimize(mesh.positions.data());
  }
}
BENCHMARK(MiniEarthMeshBuild)->Unit(benchmark::kMillisecond);

void MiniEarthLayer(benchmark::State& state) {
  const WorldFile* file = world();
  if (!file) {
    state.SkipWithError("The built world file could not be read.");
    return;
  }
  MiniEarthScene scene;
  scene.install(std::make_shared<const MiniEarthMesh>(MiniEarthMesh::build(file->mask, 8)), true);
  scene.fitCamera(900, 560);
  const WorldMapData data = bench::sampleDestinations(*file, 40);
  const GeoCoord home = file->country("DE") ? file->country("DE")->centre : GeoCoord{10, 51};
  double time = 0;
  for (auto _ : state) {
    scene.update(data, home);
    scene.advance(false, time += 1.0 / 30);
    benchmark::DoNotOptimize(scene.labels(std::nullopt, data, "Germany"));
  }
}
BENCHMARK(MiniEarthLayer)->Unit(benchmark::kMicrosecond);

bool threeDAvailable(benchmark::State& state) {
  if (!QSGRendererInterface::isApiRhiBased(QQuickWindow::graphicsApi()) ||
      QGuiApplication::platformName() == QLatin1String("minimal") ||
      QGuiApplication::platformName() == QLatin1String("offscreen")) {
    state.SkipWithError("No 3D graphics on this display.");
    return false;
  }
  return true;
}

// Draws and reads back frames of the shown `view` until the state is done, `step` before each.
// The window must be exposed first: a window Qt does not yet draw is grabbed by a renderer made
// for that one picture, which compiles every shader again.
void drawFrames(benchmark::State& state, QQuickView& view, const std::function<void()>& step) {
  view.show();
  QElapsedTimer waited;
  waited.start();
  while (!view.isExposed() && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  if (!view.isExposed()) {
    state.SkipWithError("The window was never exposed.");
    return;
  }
  // The first frames compile the shaders.
  for (int i = 0; i < 3; ++i) (void)view.grabWindow();
  for (auto _ : state) {
    step();
    QCoreApplication::processEvents();
    const QImage frame = view.grabWindow();
    benchmark::DoNotOptimize(frame.constBits());
  }
}

// range(0), bits of what the frame changes, to see what each part costs: none as shipped (on a
// software rasteriser: no multisampling); 1 4x multisampling, as on a GPU; 2 without the glow's
// sphere; 4 without the trails' halos; 8 with the sphere under the relief drawn too; 32 a relief of
// 32 subdivisions instead of 52.
void MiniEarthFrame(benchmark::State& state) {
  const WorldFile* file = world();
  if (!file) {
    state.SkipWithError("The built world file could not be read.");
    return;
  }
  if (!threeDAvailable(state)) return;
  QQuickView view;
  view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.resize(900, 560);
  view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Corvane/Map/MiniEarthView.qml")));
  auto* stage = qobject_cast<MiniEarthStage*>(view.rootObject());
  if (!stage) {
    state.SkipWithError("The Mini Earth's view did not load.");
    return;
  }
  const auto shared = std::make_shared<const WorldFile>(*file);
  stage->setAssets({.world = nullptr, .home = homePlace("DE", *shared)});
  const auto variant = state.range(0);
  stage->install(std::make_shared<const MiniEarthMesh>(
                     MiniEarthMesh::build(file->mask, (variant & 32) ? 32 : MiniEarthMesh::subdivisions)),
                 true);
  stage->setData(bench::sampleDestinations(*file, 40));
  stage->setLook(QStringLiteral("neon"));
  const auto hide = [&](const char* name) {
    if (QObject* part = stage->findChild<QObject*>(QLatin1String(name))) part->setProperty("visible", false);
  };
  if (QObject* environment = stage->findChild<QObject*>(QStringLiteral("miniEarthEnvironment"))) {
    if (variant & 1) environment->setProperty("antialiasingMode", 2);  // SceneEnvironment.MSAA
  }
  if (variant & 2) hide("miniEarthGlow");
  if (variant & 4) hide("miniEarthHalo");
  if (variant & 8) {
    if (QObject* core = stage->findChild<QObject*>(QStringLiteral("miniEarthCore"))) core->setProperty("visible", true);
  }
  double time = 0;
  drawFrames(state, view, [&] { stage->advance(time += 1.0 / 30); });
  state.counters["planet_vertices"] = static_cast<MiniEarthGeometry*>(stage->planetGeometry())->vertexCount();
}
BENCHMARK(MiniEarthFrame)->Arg(0)->Arg(1)->Arg(1 | 8)->Arg(2)->Arg(4)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

// The floor: an empty Qt Quick 3D view of the same size and background, range(0) 1 with the
// Mini Earth's 4x multisampling, 0 without, drawn and read back the same way.
void EmptyQuick3DFrame(benchmark::State& state) {
  if (!threeDAvailable(state)) return;
  QQuickView view;
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.resize(900, 560);
  const QByteArray qml =
      QByteArrayLiteral(
          "import QtQuick\nimport QtQuick3D\nView3D {\n"
          "  environment: SceneEnvironment { backgroundMode: SceneEnvironment.Color; clearColor: '#121417';"
          "    antialiasingMode: ") +
      (state.range(0) ? "SceneEnvironment.MSAA" : "SceneEnvironment.NoAA") +
      QByteArrayLiteral(
          "; antialiasingQuality: SceneEnvironment.High }\n"
          "  PerspectiveCamera { z: 6 }\n}\n");
  QQmlComponent component(view.engine());
  component.setData(qml, QUrl(QStringLiteral("qrc:/bench/Empty3D.qml")));
  auto* root = qobject_cast<QQuickItem*>(component.create());
  if (!root) {
    state.SkipWithError(component.errorString().toStdString().c_str());
    return;
  }
  root->setParentItem(view.contentItem());
  root->setSize({900, 560});
  int tick = 0;
  // A changed clear colour makes every frame draw again.
  QObject* environment = root->property("environment").value<QObject*>();
  drawFrames(state, view, [&] {
    if (environment) environment->setProperty("clearColor", QColor(18, 20, 23 + (++tick % 2)));
  });
  delete root;
}
BENCHMARK(EmptyQuick3DFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) { return corvane::bench::runQuick3DBenchmarks(argc, argv); }
