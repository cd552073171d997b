// A pane switch in the Settings section to its first frame, offscreen with Qt Quick's software
// renderer: the rail's click selects the next pane, the section makes the pane anew in its scroll
// area and lets the old one go, and the window draws it. One iteration per pane of the rail, round
// and round. Aim: under 30 ms.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <cstdlib>
#include <memory>

#include "SettingsTestSupport.hpp"
#include "corvane/app/kit/KitEngine.hpp"
#include "corvane/app/kit/QmlView.hpp"
#include "corvane/app/settings/SettingsViewModel.hpp"
#include "support/QtBenchmarkMain.hpp"

namespace {

void BM_SettingsPaneSwitchToFirstFrame(benchmark::State& state) {
  corvane::testing::FakeSettingsEnvironment environment;
  // The Encrypted DNS pane with its rows; its reader's answer is drawn outside the timing.
  corvane::EncryptedDNSSettings dns({.defaults = environment.defaults,
                                     .mainThread = environment.scheduler,
                                     .reader = [] { return false; },
                                     .background = [](std::function<void()> work) { work(); }});
  environment.dnsSettings = &dns;
  corvane::SettingsViewModel model(&environment);
  QQmlEngine engine;
  corvane::kit::prepareEngine(engine);
  corvane::QmlView view(engine);
  if (!view.loadType("Corvane.Settings", "SettingsView", {{"model", QVariant::fromValue(&model)}})) {
    state.SkipWithError("the settings section did not load");
    return;
  }
  QQuickWindow* window = view.window();
  window->resize(1000, 700);
  if (auto* root = qobject_cast<QQuickItem*>(view.root())) root->setSize(QSizeF(1000, 700));
  window->show();
  QCoreApplication::processEvents();
  // range(0) < 9: from the About pane to that pane and back, timing the way there; 9: round the rail.
  const auto target = static_cast<std::size_t>(state.range(0));
  std::size_t next = 1;
  for (auto _ : state) {
    corvane::SettingsPane pane = corvane::allSettingsPanes[next % corvane::allSettingsPanes.size()];
    ++next;
    if (target < corvane::allSettingsPanes.size()) {
      state.PauseTiming();
      model.select(QStringLiteral("about"));
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      (void)window->grabWindow();
      state.ResumeTiming();
      pane = corvane::allSettingsPanes[target];
    }
    model.select(QString::fromUtf8(corvane::rawValue(pane).data()));
    // The old pane goes before the frame, as the event loop takes it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QImage frame = window->grabWindow();
    benchmark::DoNotOptimize(frame.constBits());
    // The Encrypted DNS pane's reader answers after its first frame.
    state.PauseTiming();
    environment.scheduler->runPending();
    (void)window->grabWindow();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SettingsPaneSwitchToFirstFrame)->DenseRange(0, 9)->Unit(benchmark::kMillisecond);

}  // namespace

CORVANE_QT_BENCHMARK_MAIN(QGuiApplication)
