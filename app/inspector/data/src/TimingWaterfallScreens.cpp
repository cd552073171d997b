#include "corvane/app/inspector/data/TimingWaterfallScreens.hpp"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

#include "corvane/app/inspector/data/TimingWaterfallViewModel.hpp"
#include "corvane/app/kit/BrandColors.hpp"

namespace corvane {
namespace {

TimingWaterfall httpsExchange() {
  // As the filter recorded a GET of a JSON API through the Inspector.
  return TimingWaterfall::of(SessionTiming{0.0183, 0.0641, 0.0652, 0.2127, 0.2410});
}

TimingWaterfall composerSend() {
  ComposerTiming timing;
  timing.total = 0.4380;
  timing.dns = 0.0214;
  timing.connect = 0.0318;
  timing.tls = 0.0562;
  timing.wait = 0.2496;
  timing.download = 0.0731;
  timing.protocolName = "h2";
  // The handshake began before the connect interval ended, as HTTP libraries report it.
  timing.starts = ComposerTiming::Starts{0.0, 0.0214, 0.0410, 0.1120, 0.3616};
  return TimingWaterfall::of(timing);
}

struct Held {
  std::unique_ptr<TimingWaterfallViewModel> model;
};

void addScreen(ScreenRegistry& registry, const QString& name, bool dark, TimingWaterfall waterfall,
               std::vector<std::string> notes) {
  auto held = std::make_shared<Held>();
  registry.add(
      {name, AppearanceValues{.dark = dark, .reduceMotion = true},
       [held, dark, waterfall, notes](ScreenStage& stage) -> QQuickWindow* {
         held->model = std::make_unique<TimingWaterfallViewModel>();
         held->model->show(waterfall, notes);
         if (!stage.view.loadType(QStringLiteral("Corvane.Inspector.Data"), QStringLiteral("TimingWaterfallView"),
                                  {{QStringLiteral("model"), QVariant::fromValue<QObject*>(held->model.get())}})) {
           return nullptr;
         }
         QQuickWindow* window = stage.view.window();
         window->setColor(brandColor(BrandColor::background, dark));
         QQuickItem* root = stage.view.rootItem();
         if (root == nullptr) return window;
         constexpr int width = 560;
         root->setWidth(width - 32);
         root->setX(16);
         root->setY(16);
         stage.view.show();
         for (int pass = 0; pass < 4; ++pass) {
           QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
           window->resize(width, static_cast<int>(root->implicitHeight()) + 32);
         }
         return window;
       },
       [held] {
         if (held->model) held->model.release()->deleteLater();
       }});
}

}  // namespace

void registerTimingWaterfallScreens(ScreenRegistry& registry) {
  for (const bool dark : {false, true}) {
    const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
    addScreen(registry, QStringLiteral("capture-analysis-waterfall-https-%1").arg(tone), dark, httpsExchange(), {});
    addScreen(registry, QStringLiteral("capture-analysis-waterfall-composer-%1").arg(tone), dark, composerSend(),
              {"HTTP/2.", "Phases overlap where they ran side by side."});
    addScreen(registry, QStringLiteral("capture-analysis-waterfall-zero-%1").arg(tone), dark,
              TimingWaterfall::of(ComposerTiming{.total = 0, .reusedConnection = true}),
              {"Reused connection: no name lookup, connect or handshake."});
  }
}

}  // namespace corvane
