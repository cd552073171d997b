// A frame of the world stage at 1200 x 700 with 60 arcs from this computer, on the real world
// file: range(0) 0 the flat map (its earth kept between frames, as a still map's), 1 the globe
// turning (its earth drawn again every frame), 2 the flat map's earth itself (a change of look or
// zoom). Aims: the flat frame within 8 ms, the turning globe within 16 ms.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "corvane/app/map/WorldMapRenderer.hpp"
#include "support/MapBenchData.hpp"

namespace corvane {
namespace {

void MapStageFrame(benchmark::State& state) {
  auto world = readWorldFile(CORVANE_BUILT_WORLD_FILE);
  if (!world) {
    state.SkipWithError(world.error().c_str());
    return;
  }
  const auto shared = std::make_shared<const WorldFile>(std::move(*world));
  const WorldAssets assets{.world = shared, .home = homePlace("DE", *shared)};
  const WorldMapData data = bench::sampleDestinations(*shared, 60);
  const int kind = static_cast<int>(state.range(0));
  QImage image(1200, 700, QImage::Format_ARGB32_Premultiplied);
  WorldMapRenderer renderer;
  MapMotion motion;
  double time = 0;
  int looks = 0;
  for (auto _ : state) {
    time += 1.0 / 30;
    motion.step(1.0 / 30, kind == 1);
    WorldFrame frame{.assets = assets,
                     .data = data,
                     .camera = motion.camera(1200, 700, kind == 1),
                     .moving = true,
                     .time = time,
                     .selection = std::string("site3.example")};
    if (kind == 2) frame.look = allMapLooks[static_cast<std::size_t>(looks++ % 3)];
    QPainter painter(&image);
    renderer.paint(painter, frame);
  }
  state.counters["earths"] = renderer.earthsDrawn();
}
BENCHMARK(MapStageFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
