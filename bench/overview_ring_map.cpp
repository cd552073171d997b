// One frame of the ring map offscreen: a log of 40 programs reaching 150 servers over every region,
// as the full style keeps it (14 programs, 8 servers a region and each region's folded rest), with
// 60 live dots, moving, painted into a 320-point square as the overview's map card draws it. Aim: within 6 ms.
// range(0): 0 every part drawn every frame (a map whose nodes still move or are being born), 1 a
// settled map drawing its still parts from the kept layers (the map item's way), 2 the same with
// the layers redrawn every frame (the frame that starts each new span of the map's time). Light
// weights: most lines 1.1 px wide. 3: as 0, painted onto a pixmap as the software scene graph gives
// the map item.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include "corvane/app/overview/RingCanvas.hpp"

namespace corvane {
namespace {

void RingMapFrame(benchmark::State& state) {
  int argc = 3;
  char name[] = "bench", platform[] = "-platform", offscreen[] = "offscreen";
  char* argv[] = {name, platform, offscreen, nullptr};
  QGuiApplication application(argc, argv);
  std::vector<FlowEvent> events;
  for (int i = 0; i < 500; ++i) {
    FlowEvent event;
    event.id = Uuid::random();
    event.date = Date{1000.0 - i};
    // Most servers are reached by one program, some by a second one.
    event.app.path = "/usr/bin/program" + std::to_string(i % 5 == 0 ? i % 40 : (i % 150) % 40);
    const char* addresses[] = {"8.8.8.8",  "85.214.1.1",   "1.1.1.1",     "200.160.2.3",
                               "41.1.1.1", "192.168.1.20", "2a00:1450::1"};
    event.remote.address = addresses[(i % 150) % 7];
    event.remote.hostname = "edge.service" + std::to_string(i % 150) + ".com";
    event.verdict = static_cast<Verdict>(i % 7 == 0 ? 1 : 0);
    events.push_back(event);
  }
  MapScene scene;
  scene.rebuild(events, {}, MapStyle::full, true, {320, 320}, 1000);
  QImage image(320, 320, QImage::Format_ARGB32_Premultiplied);
  QPixmap pixmap(320, 320);
  const RingColors colors{
      QColor(40, 110, 200), QColor(220, 40, 50), QColor(240, 160, 0), Qt::gray, Qt::white, Qt::black};
  const int variant = static_cast<int>(state.range(0));
  // Settled: every node where it belongs and born.
  for (double t = 1000; t < 1003; t += 0.05) scene.step(t);
  for (int i = 0; i < 60; ++i) {
    const FlowEvent& event = events[static_cast<std::size_t>(i)];
    scene.flows.push_back(
        {event.id, "path:" + event.app.path, MapGraph::hostID(event.remote), event.verdict, 1003.0 + i * 0.01, 1.6});
  }
  RingLayers layers;
  double now = 1003.5;
  for (auto _ : state) {
    scene.step(now);
    image.fill(Qt::transparent);
    if (variant == 3) pixmap.fill(Qt::transparent);
    QPainter painter;
    if (variant == 3) {
      painter.begin(&pixmap);
    } else {
      painter.begin(&image);
    }
    paintRingFrame(painter,
                   RingFrame{.scene = scene,
                             .now = now,
                             .moving = true,
                             .status = ProtectionStatus::Case::protected_,
                             .weights = MapWeights::light,
                             .colors = colors},
                   variant == 0 || variant == 3 ? nullptr : &layers);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
    now += 1.0 / 15;
    if (now > 1004.5) now = 1003.5;
    if (variant == 2) layers.second = -1;
  }
  state.counters["layersDrawn"] = layers.drawn;
  state.counters["programs"] = static_cast<double>(scene.graph.apps.size());
  state.counters["servers"] = static_cast<double>(scene.graph.hosts.size());
  state.counters["dots"] = static_cast<double>(scene.flows.size());
}
// The frame is drawn on a thread of Qt's pool: the CPU column counts every thread of the process.
BENCHMARK(RingMapFrame)->DenseRange(0, 3)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
