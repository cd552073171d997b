// The tray panel's first frame after a click on the icon, offscreen with Qt Quick's software
// renderer: the panel opens (its model starts the live parts), the window comes up and draws.
// range(0): 0 the simple panel, 1 the geek panel, 2 a peek (Alt held: the geek deck is made on the
// way from the simple panel). 500 flows in the log. Aim: under 100 ms.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <cstdlib>
#include <memory>

#include "TrayPanelTestFixture.hpp"
#include "corvane/app/kit/KitEngine.hpp"
#include "corvane/app/kit/QmlView.hpp"
#include "corvane/app/traffic/GeekInterfacesPlateModel.hpp"
#include "corvane/app/traffic/GeekThroughputPlateModel.hpp"
#include "support/QtBenchmarkMain.hpp"

namespace corvane {
namespace {

struct Panel : testing::TrayPanelFixture {
  void TestBody() override {}
};

void PanelFirstFrameAfterClick(benchmark::State& state) {
  const int variant = static_cast<int>(state.range(0));
  Panel fixture;
  fixture.link.geek = variant == 1;
  for (int i = 0; i < 500; ++i) {
    fixture.logFlow(static_cast<Verdict>(i % 3), "/usr/bin/program" + std::to_string(i % 40),
                    "host" + std::to_string(i % 150) + ".example.com");
  }
  GeekThroughputPlateModel throughputPlate{fixture.throughput.get(), nullptr, false};
  GeekInterfacesPlateModel interfacesPlate{&fixture.interfaces, true};
  QQmlEngine engine;
  kit::prepareEngine(engine);
  QmlView view(engine);
  if (!view.loadType("Corvane.Shell", "TrayPanel",
                     {{"model", QVariant::fromValue<QObject*>(fixture.panel.get())},
                      {"throughputPlate", QVariant::fromValue<QObject*>(&throughputPlate)},
                      {"interfacesPlate", QVariant::fromValue<QObject*>(&interfacesPlate)}})) {
    state.SkipWithError("the panel did not load");
    return;
  }
  QQuickWindow* window = view.window();
  auto* root = qobject_cast<QQuickItem*>(view.root());
  const auto fit = [&] {
    const QSizeF size(root->implicitWidth(), std::max(200.0, root->implicitHeight()));
    window->resize(size.toSize());
    root->setSize(size);
  };
  // Opened once, so what is timed is a later click, as after the application's start.
  fixture.panel->panelShown(variant == 2);
  fit();
  (void)window->grabWindow();
  for (auto _ : state) {
    state.PauseTiming();
    fixture.panel->panelHidden();
    window->hide();
    QCoreApplication::processEvents();
    state.ResumeTiming();
    fixture.panel->panelShown(variant == 2);
    fit();
    window->show();
    const QImage frame = window->grabWindow();
    benchmark::DoNotOptimize(frame.constBits());
  }
  state.counters["height"] = root->implicitHeight();
}
BENCHMARK(PanelFirstFrameAfterClick)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane

CORVANE_QT_BENCHMARK_MAIN(QGuiApplication)
