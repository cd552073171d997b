#include "corvane/app/traffic/TrafficScreens.hpp"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

#include "corvane/app/kit/ScreenTime.hpp"
#include "corvane/app/traffic/GeekInterfacesPlateModel.hpp"
#include "corvane/app/traffic/GeekThroughputPlateModel.hpp"
#include "corvane/app/traffic/InterfaceMonitor.hpp"
#include "corvane/app/traffic/ThroughputMonitor.hpp"

namespace corvane {
namespace {

constexpr Date shownAt{788950800};  // a weekday morning

struct Stage {
  std::shared_ptr<StillClock> clock = std::make_shared<StillClock>(shownAt);
  std::shared_ptr<StillScheduler> scheduler = std::make_shared<StillScheduler>();
  std::unique_ptr<ThroughputMonitor> throughput;
  std::unique_ptr<InterfaceMonitor> interfaces;
  std::unique_ptr<QObject> model;
};

// The view still holds the models until the stage empties it: they go once it has.
void letGo(std::unique_ptr<Stage>& stage) {
  if (!stage) return;
  if (stage->model) stage->model.release()->deleteLater();
  if (stage->throughput) stage->throughput.release()->deleteLater();
  if (stage->interfaces) stage->interfaces.release()->deleteLater();
  stage.reset();
}

QQuickWindow* sized(ScreenStage& stage, int width) {
  QQuickWindow* window = stage.view.window();
  QQuickItem* root = stage.view.rootItem();
  if (root == nullptr) return window;
  // The width first: wrapped texts settle the height the plate then asks for. Columns lay out
  // only in a window on screen, so the height is read once it is.
  root->setWidth(width);
  window->resize(width, 600);
  stage.view.show(2000);
  for (int pass = 0; pass < 3; ++pass) {
    QCoreApplication::processEvents();
    root->setHeight(root->implicitHeight());
    window->resize(width, static_cast<int>(root->implicitHeight()));
  }
  QCoreApplication::processEvents();
  return window;
}

void addThroughput(ScreenRegistry& registry, const QString& name, bool dark, bool autoscale) {
  auto held = std::make_shared<std::unique_ptr<Stage>>();
  registry.add({name, AppearanceValues{.dark = dark, .reduceMotion = true},
                [held, autoscale](ScreenStage& stage) -> QQuickWindow* {
                  *held = std::make_unique<Stage>();
                  Stage& mine = **held;
                  ThroughputMonitor::Links links;
                  links.clock = mine.clock;
                  links.scheduler = mine.scheduler;
                  links.demoReader = [clock = mine.clock] {
                    return std::optional(ThroughputMonitor::demoSnapshot(clock->now()));
                  };
                  mine.throughput = std::make_unique<ThroughputMonitor>(std::move(links));
                  mine.throughput->fillWithDemoData(shownAt);
                  mine.throughput->start();
                  auto model = std::make_unique<GeekThroughputPlateModel>(mine.throughput.get(), nullptr, false);
                  model->setAutoscale(autoscale);
                  GeekThroughputPlateModel* plate = model.get();
                  mine.model = std::move(model);
                  if (!stage.view.loadType(QStringLiteral("Corvane.Traffic"), QStringLiteral("GeekThroughputPlate"),
                                           {{QStringLiteral("model"), QVariant::fromValue<QObject*>(plate)}})) {
                    return nullptr;
                  }
                  return sized(stage, 360);
                },
                [held] { letGo(*held); }});
}

void addInterfaces(ScreenRegistry& registry, const QString& name, bool dark, int width) {
  auto held = std::make_shared<std::unique_ptr<Stage>>();
  registry.add({name, AppearanceValues{.dark = dark, .reduceMotion = true},
                [held, width](ScreenStage& stage) -> QQuickWindow* {
                  *held = std::make_unique<Stage>();
                  Stage& mine = **held;
                  mine.interfaces = std::make_unique<InterfaceMonitor>(InterfaceMonitor::demoReader(mine.clock),
                                                                       mine.clock, mine.scheduler);
                  // Forty seconds of samples, so the sparkline has its full span.
                  for (int second = 0; second <= 40; ++second) {
                    mine.clock->set(shownAt + second);
                    mine.interfaces->sample();
                  }
                  auto model = std::make_unique<GeekInterfacesPlateModel>(mine.interfaces.get(), true);
                  GeekInterfacesPlateModel* plate = model.get();
                  mine.model = std::move(model);
                  if (!stage.view.loadType(QStringLiteral("Corvane.Traffic"), QStringLiteral("GeekInterfacesPlate"),
                                           {{QStringLiteral("model"), QVariant::fromValue<QObject*>(plate)}})) {
                    return nullptr;
                  }
                  return sized(stage, width);
                },
                [held] { letGo(*held); }});
}

}  // namespace

void registerTrafficScreens(ScreenRegistry& registry) {
  for (const bool dark : {false, true}) {
    const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
    addThroughput(registry, QStringLiteral("plate-throughput-autoscaled-") + tone, dark, true);
    addThroughput(registry, QStringLiteral("plate-throughput-fixed-") + tone, dark, false);
    addInterfaces(registry, QStringLiteral("plate-interfaces-") + tone, dark, 360);
    addInterfaces(registry, QStringLiteral("plate-interfaces-wide-") + tone, dark, 520);
  }
}

}  // namespace corvane
