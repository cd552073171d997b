#include "corvane/widget/WidgetScreens.hpp"

#include <QCoreApplication>
#include <QQuickWindow>
#include <memory>

#include "corvane/app/kit/Screenshots.hpp"
#include "corvane/widget/TrafficWidgetModel.hpp"

namespace corvane {
namespace {

constexpr Date shownAt{788950800};

TrafficEntry shownEntry(int programs, bool fresh) {
  TrafficSnapshot s;
  s.generatedAt = shownAt - 3;
  s.upBytesPerSecond = 48.2 * 1024;
  s.downBytesPerSecond = 1.37 * 1024 * 1024;
  const AppTraffic apps[] = {
      {"Firefox", "deb.firefox-esr.firefox-esr", "/usr/lib/firefox-esr/firefox-esr", 21.0 * 1024, 905.0 * 1024},
      {"Thunderbird", "deb.thunderbird.thunderbird", "/usr/lib/thunderbird/thunderbird", 9.5 * 1024, 310.0 * 1024},
      {"apt", std::nullopt, "/usr/lib/apt/methods/http", 1.2 * 1024, 171.0 * 1024},
      {"Syncthing with a name far too long to fit", std::nullopt, "/usr/bin/syncthing", 12.0 * 1024, 14.0 * 1024},
      {"curl", "deb.curl.curl", "/usr/bin/curl", 0.4 * 1024, 2.0 * 1024},
  };
  for (int i = 0; i < programs; ++i) s.topApps.push_back(apps[i]);
  return {shownAt, s, fresh};
}

void add(ScreenRegistry& registry, const QString& name, bool dark, TrafficWidgetModel::Family family, int programs,
         bool fresh) {
  auto held = std::make_shared<std::unique_ptr<TrafficWidgetModel>>();
  registry.add({name, AppearanceValues{.dark = dark, .reduceMotion = true},
                [held, dark, family, programs, fresh](ScreenStage& stage) -> QQuickWindow* {
                  *held = std::make_unique<TrafficWidgetModel>(&stage.appearance);
                  TrafficWidgetModel& model = **held;
                  model.setFamily(family);
                  model.setEntry(shownEntry(programs, fresh));
                  if (!stage.view.loadType(QStringLiteral("Corvane.Widget"), QStringLiteral("TrafficWidgetView"),
                                           {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)}})) {
                    return nullptr;
                  }
                  QQuickWindow* window = stage.view.window();
                  // The desktop behind the translucent window: the picture shows the card on it.
                  window->setColor(dark ? QColor(40, 44, 52) : QColor(200, 205, 212));
                  window->resize(model.widgetWidth(), model.widgetHeight());
                  stage.view.show(2000);
                  QCoreApplication::processEvents();
                  return window;
                },
                [held] {
                  // The view still holds the model until the stage empties it.
                  if (*held) held->release()->deleteLater();
                }});
}

}  // namespace

void registerWidgetScreens(ScreenRegistry& registry) {
  using Family = TrafficWidgetModel::Family;
  for (bool dark : {false, true}) {
    const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
    add(registry, QStringLiteral("widget-small-three-") + scheme, dark, Family::Small, 3, true);
    add(registry, QStringLiteral("widget-small-off-") + scheme, dark, Family::Small, 3, false);
    add(registry, QStringLiteral("widget-medium-none-") + scheme, dark, Family::Medium, 0, true);
    add(registry, QStringLiteral("widget-medium-three-") + scheme, dark, Family::Medium, 3, true);
    add(registry, QStringLiteral("widget-medium-five-") + scheme, dark, Family::Medium, 5, true);
    add(registry, QStringLiteral("widget-medium-off-") + scheme, dark, Family::Medium, 5, false);
  }
}

}  // namespace corvane
