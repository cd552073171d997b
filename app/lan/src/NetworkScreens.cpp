#include "corvane/app/lan/NetworkScreens.hpp"

#include <QUrl>
#include <memory>

#include "corvane/app/lan/NetworkSectionModel.hpp"
#include "corvane/platform/linux/SystemClock.hpp"

namespace corvane {
namespace {

enum class Scene { fresh, known, empty, restricted, tableOnly };

struct Stage {
  std::unique_ptr<LANMonitor> monitor;
  std::unique_ptr<NetworkSectionModel> section;
};

std::shared_ptr<Stage> makeStage(Scene scene) {
  auto stage = std::make_shared<Stage>();
  LANMonitor::Settings settings;
  settings.clock = std::make_shared<SystemClock>();
  const bool restricted = scene == Scene::restricted;
  // The empty scenes read nothing (or a closed network); the others read demo mode's own devices,
  // whose first scan announces the one not remembered from before.
  if (scene == Scene::empty || restricted) {
    settings.reader = [restricted](std::function<void(LANReading)> done) { done(LANReading{{}, restricted}); };
  }
  // Under a filter without its connect record: the table alone, and why.
  if (scene == Scene::tableOnly) settings.probing = [] { return LANProbing::withheldByFilter; };
  // Demo mode: a baseline from the start, nothing written.
  stage->monitor = std::make_unique<LANMonitor>(true, std::move(settings));
  stage->monitor->scanNow();
  if (scene == Scene::known) stage->monitor->markAllSeen();
  stage->section = std::make_unique<NetworkSectionModel>(stage->monitor.get(), OUIDatabase::load());
  return stage;
}

}  // namespace

void registerNetworkScreens(ScreenRegistry& registry, bool dark) {
  const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
  const AppearanceValues appearance{.dark = dark, .reduceMotion = true};
  const struct {
    const char* name;
    Scene scene;
  } scenes[] = {{"network-new-", Scene::fresh},
                {"network-known-", Scene::known},
                {"network-empty-", Scene::empty},
                {"network-restricted-", Scene::restricted},
                {"network-table-only-", Scene::tableOnly}};
  for (const auto& [name, scene] : scenes) {
    // The stage stays with the screen: the view is emptied only after the screen is done.
    const auto held = std::make_shared<std::shared_ptr<Stage>>();
    registry.add({QString::fromLatin1(name) + tone,
                  appearance,
                  [held, scene = scene](ScreenStage& screen) -> QQuickWindow* {
                    *held = makeStage(scene);
                    const QByteArray qml(
                        "import QtQuick\nimport Corvane.Lan\n"
                        "NetworkSectionView { required property var panel; width: 1000; height: 640; model: panel }\n");
                    if (!screen.view.loadData(qml, QUrl(QStringLiteral("qrc:/network-screen.qml")),
                                              {{"panel", QVariant::fromValue((*held)->section.get())}})) {
                      return nullptr;
                    }
                    (*held)->section->flush();
                    return screen.view.window();
                  },
                  {}});
  }
}

}  // namespace corvane
