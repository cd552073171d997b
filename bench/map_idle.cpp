// The Map section left alone in the automatic animation mode: the whole section (its view, its
// model and its real 30 s idle timer) in a shown window over 40 destinations and the demo's local
// network, one run per stage. Counted are the frames the window swaps while the map moves (a
// check that frames are counted at all), the seconds until the section stops moving, and the
// frames swapped in the 5 s after that, which the aim wants at 0. Offscreen the Mini Earth shows
// only its sentence; on an X display (Xvfb) with OpenGL it draws the globe.
//
//   QT_QPA_PLATFORM=xcb DISPLAY=:N corvane_bench_map_idle   # the Mini Earth drawn too

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSurfaceFormat>
#include <QThread>
#include <cstdlib>
#include <functional>
#include <memory>

#include "corvane/app/kit/GalleryModelLink.hpp"
#include "corvane/app/kit/KitEngine.hpp"
#include "corvane/app/kit/QmlView.hpp"
#include "corvane/app/map/MapSectionModel.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"
#include "support/Quick3DBenchmarkMain.hpp"

namespace corvane {
namespace {

// Forty public destinations from one browser and the demo's network, nothing changing afterwards.
class QuietEnvironment : public MapEnvironment {
 public:
  QuietEnvironment() : lan_(true) {
    const Date now = Date::now();
    std::vector<LANDevice> devices;
    for (const LANScanResult& result : demoLANResults()) devices.push_back(LANDevice::fromResult(result, now));
    lan_.setDevices(std::move(devices));
    for (int i = 0; i < 40; ++i) {
      FlowEvent event;
      event.id = Uuid::random();
      event.date = now - i;
      event.app.path = "/usr/lib/firefox-esr/firefox-esr";
      event.remote = {.address = std::to_string(20 + i * 5) + ".80.1." + std::to_string(1 + i), .port = 443};
      event.verdict = i % 7 == 0 ? Verdict::deny : Verdict::allow;
      log_.append(event);
    }
    FlowEvent local;
    local.id = Uuid::random();
    local.date = now;
    local.app.path = "/usr/bin/ssh";
    local.remote = {.address = "192.168.1.24", .port = 22};
    local.verdict = Verdict::allow;
    log_.append(local);
  }

  ConnectionLog& connectionLog() override { return log_; }
  PromptCenter& prompts() override { return prompts_; }
  LANMonitor& lan() override { return lan_; }
  std::vector<InterfaceStat> interfaces() const override {
    return {
        InterfaceStat{.name = "eth0", .kind = InterfaceKind::ethernet, .isUp = true, .addresses = {"192.168.1.23"}}};
  }
  mapsection::GeoState geoState() const override { return {}; }
  std::optional<GeoIPDatabase> geoDatabase() const override { return std::nullopt; }
  RootModelLink* link() override { return &link_; }
  void showConnections(const std::string&) override {}
  UserDefaultsPtr defaults() const override { return nullptr; }
  MapWorldSource worldSource() const override {
    MapWorldSource source{.worldFile = CORVANE_BUILT_WORLD_FILE};
    source.home.locale = "de_DE.UTF-8";
    return source;
  }

 private:
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(Date::now());
  std::shared_ptr<ManualScheduler> scheduler_ = std::make_shared<ManualScheduler>(clock_);
  PromptCenter prompts_{scheduler_, clock_};
  LANMonitor lan_;
  ConnectionLog log_;
  GalleryModelLink link_;
};

// Runs the event loop for `milliseconds`, or until `done`.
void runFor(
    int milliseconds, const std::function<bool()>& done = [] { return false; }) {
  QElapsedTimer waited;
  waited.start();
  while (!done() && waited.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
}

void MapSectionIdleFrames(benchmark::State& state) {
  static const char* kinds[] = {"flat", "globe", "mini", "lan"};
  const QString kind = QString::fromLatin1(kinds[state.range(0)]);
  QQmlEngine engine;
  kit::prepareEngine(engine);
  QuietEnvironment environment;
  MapSectionModel model(&environment);
  model.setViewKind(kind);
  model.setAnimationMode(QStringLiteral("auto"));
  QmlView view(engine);
  if (!view.loadType(QStringLiteral("Corvane.Map"), QStringLiteral("MapSectionView"),
                     {{QStringLiteral("model"), QVariant::fromValue(&model)}})) {
    state.SkipWithError(view.errorText().toStdString().c_str());
    return;
  }
  view.rootItem()->setSize({1200, 820});
  view.window()->resize(1200, 820);
  int frames = 0;
  QObject::connect(view.window(), &QQuickWindow::frameSwapped, view.window(), [&frames] { ++frames; });
  if (!view.show()) {
    state.SkipWithError("the window was not exposed");
    return;
  }
  QElapsedTimer shown;
  shown.start();
  runFor(3000, [&] { return !model.loadingAssets() && !model.world().destinations.empty(); });
  if (model.world().destinations.empty() || !model.animate()) {
    state.SkipWithError("the section has no destinations, or does not move");
    return;
  }
  if (auto* mini = view.rootItem()->findChild<MiniEarthStage*>(QStringLiteral("mapMiniEarth"))) {
    // Its relief is built off the main thread first.
    runFor(5000, [mini] { return mini->ready() || mini->failed(); });
  }
  double moving = 0, idleAfter = 0, afterIdle = 0;
  for (auto _ : state) {
    // Moving: the frames of two seconds.
    const int start = frames;
    runFor(2000);
    moving = (frames - start) / 2.0;
    // Left alone until the section stops (its own timer, 30 s after it came on screen).
    runFor(40000, [&] { return !model.animate(); });
    idleAfter = shown.elapsed() / 1000.0;
    // A frame already on its way may still land; then nothing for 5 s.
    runFor(200);
    const int still = frames;
    runFor(5000);
    afterIdle = frames - still;
    state.SetIterationTime(idleAfter);
  }
  state.counters["frames_per_s_moving"] = moving;
  state.counters["idle_after_s"] = idleAfter;
  state.counters["frames_in_5s_after_idle"] = afterIdle;
  state.counters["still"] = model.animate() ? 0 : 1;
  state.SetLabel(kind.toStdString());
}
BENCHMARK(MapSectionIdleFrames)->DenseRange(0, 3)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) { return corvane::bench::runQuick3DBenchmarks(argc, argv); }
