// The Mini Earth on the real world file: range-less benchmarks of the relief mesh's build (off the
// main thread in the program; aim 300 ms), of the destination layer for 40 destinations with a
// frame step (the CPU's share of a frame on a change of destinations), and of a whole frame of the
// globe with 40 arcs at 900 x 560, drawn by Qt Quick 3D and read back (aim 50 ms on Mesa's software
// renderer). The frame needs an OpenGL-capable display (Xvfb will do); without one it is skipped.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSurfaceFormat>
#include <cstdlib>

#include "corvane/app/map/MiniEarthStage.hpp"

namespace corvane {
namespace {

const WorldFile* world() {
  static const auto file = readWorldFile(CORVANE_BUILT_WORLD_FILE);
  return file ? &*file : nullptr;
}

WorldMapData fortyDestinations(const WorldFile& world) {
  WorldMapData data;
  for (int i = 0; i < 40; ++i) {
    const WorldCountry& country = world.countries[static_cast<std::size_t>(i * 7) % world.countries.size()];
    MapDestination d;
    d.id = "site" + std::to_string(i) + ".example";
    d.allowed = i % 5 == 0 ? 0 : 1 + i % 9;
    d.denied = i % 5 == 0 ? 3 : 0;
    d.asked = i % 11 == 0 ? 2 : 0;
    d.place.coord = country.centre;
    data.destinations.push_back(d);
  }
  return data;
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
  const WorldMapData data = fortyDestinations(*file);
  const GeoCoord home = file->country("DE") ? file->country("DE")->centre : GeoCoord{10, 51};
  double time = 0;
  for (auto _ : state) {
    scene.update(data, home);
    scene.advance(false, time += 1.0 / 30);
    benchmark::DoNotOptimize(scene.labels(std::nullopt, data, "Germany"));
  }
}
BENCHMARK(MiniEarthLayer)->Unit(benchmark::kMicrosecond);

void MiniEarthFrame(benchmark::State& state) {
  const WorldFile* file = world();
  if (!file) {
    state.SkipWithError("The built world file could not be read.");
    return;
  }
  if (!QSGRendererInterface::isApiRhiBased(QQuickWindow::graphicsApi()) ||
      QGuiApplication::platformName() == QLatin1String("minimal")) {
    state.SkipWithError("No 3D graphics on this display.");
    return;
  }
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
  stage->install(std::make_shared<const MiniEarthMesh>(MiniEarthMesh::build(file->mask, MiniEarthMesh::subdivisions)),
                 true);
  stage->setData(fortyDestinations(*file));
  stage->setLook(QStringLiteral("neon"));
  view.show();
  double time = 0;
  for (auto _ : state) {
    stage->advance(time += 1.0 / 30);
    const QImage frame = view.grabWindow();
    benchmark::DoNotOptimize(frame.constBits());
  }
}
BENCHMARK(MiniEarthFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  // Qt Quick 3D wants a core profile of OpenGL 3.3.
  QSurfaceFormat format = QSurfaceFormat::defaultFormat();
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  QSurfaceFormat::setDefaultFormat(format);
  QGuiApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
