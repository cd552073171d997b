#include "corvane/app/lan/NetworkScreens.hpp"

#include <QUrl>
#include <memory>

#include "corvane/app/lan/NetworkSectionModel.hpp"
#include "corvane/platform/linux/SystemClock.hpp"

namespace corvane {
namespace {

// A home network: the router, a computer, a printer, a phone with a private address, a TV and a
// Raspberry Pi that joined after the others.
std::vector<LANScanResult> demoNetwork() {
  return {
      {"00:00:0c:12:01:01", "192.168.1.1", "wlp2s0", std::nullopt, "fritz", {}, true},
      {"f0:d5:bf:3a:10:22",
       "192.168.1.20",
       "wlp2s0",
       "thinkpad-x1.local",
       std::nullopt,
       {"_ssh._tcp.", "_workstation._tcp."},
       false},
      {"00:00:48:5e:77:31",
       "192.168.1.31",
       "wlp2s0",
       "EPSON-ET-2850.local",
       std::nullopt,
       {"_ipp._tcp.", "_uscan._tcp."},
       false},
      {"da:a1:19:64:02:44", "192.168.1.44", "wlp2s0", "Pixel-8.local", std::nullopt, {}, false},
      {"a4:83:e7:09:55:52",
       "192.168.1.52",
       "wlp2s0",
       "Living-Room-TV.local",
       std::nullopt,
       {"_airplay._tcp.", "_raop._tcp."},
       false},
      {"b8:27:eb:c0:ff:ee", "192.168.1.77", "wlp2s0", "raspberrypi.local", std::nullopt, {"_ssh._tcp."}, false},
  };
}

enum class Scene { fresh, known, empty, restricted };

struct Stage {
  std::unique_ptr<LANMonitor> monitor;
  std::unique_ptr<NetworkSectionModel> section;
};

std::shared_ptr<Stage> makeStage(Scene scene) {
  auto stage = std::make_shared<Stage>();
  LANMonitor::Settings settings;
  settings.clock = std::make_shared<SystemClock>();
  const bool restricted = scene == Scene::restricted;
  const bool empty = scene == Scene::empty || restricted;
  std::vector<LANScanResult> results = empty ? std::vector<LANScanResult>{} : demoNetwork();
  settings.reader = [results, restricted](std::function<void(LANReading)> done) {
    done(LANReading{results, restricted});
  };
  // Demo mode: a baseline from the start, nothing written.
  stage->monitor = std::make_unique<LANMonitor>(true, std::move(settings));
  stage->monitor->scanNow();
  if (scene == Scene::known) stage->monitor->markAllSeen();
  if (scene == Scene::fresh) {
    std::set<std::string> fresh{"b8:27:eb:c0:ff:ee", "da:a1:19:64:02:44"};
    stage->monitor->setNewDeviceIDs(fresh);
  }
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
                {"network-restricted-", Scene::restricted}};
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
