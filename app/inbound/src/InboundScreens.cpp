#include "corvane/app/inbound/InboundScreens.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <memory>
#include <vector>

namespace corvane {
namespace {

ModuleActivations withInbound(ModuleActivations activations, bool on) {
  activations.installed.insert("inboundFirewall");
  if (on) {
    activations.enabled.insert("inboundFirewall");
  } else {
    activations.enabled.erase("inboundFirewall");
  }
  return activations;
}

void waitForScan(ModuleManager& modules) {
  QElapsedTimer waited;
  waited.start();
  while (modules.scanningListeners() && waited.elapsed() < 5000) QCoreApplication::processEvents();
}

// The scan the screens show, finished before the picture is taken; one under way (the main
// window's own, of this machine) ends first, so its rows never stand in for these.
void scanned(ModuleManager& modules, std::vector<Listener> rows) {
  waitForScan(modules);
  modules.listenerScan = [rows] { return rows; };
  modules.refreshListeners();
  waitForScan(modules);
}

enum class Scene { listening, reachable, blocked, off, empty, firewallGeek, firewallSimple };

}  // namespace

void registerInboundScreens(ScreenRegistry& registry, const InboundScreenStage& stage, bool dark) {
  const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
  const AppearanceValues appearance{.dark = dark, .reduceMotion = true};
  const auto previous = std::make_shared<ModuleActivations>();
  const auto wasGeek = std::make_shared<bool>(false);
  const struct {
    const char* name;
    Scene scene;
  } scenes[] = {{"inbound-section-listening-", Scene::listening},   {"inbound-section-reachable-", Scene::reachable},
                {"inbound-section-blocked-", Scene::blocked},       {"inbound-section-off-", Scene::off},
                {"inbound-section-empty-", Scene::empty},           {"inbound-firewall-geek-", Scene::firewallGeek},
                {"inbound-firewall-simple-", Scene::firewallSimple}};
  for (const auto& [name, scene] : scenes) {
    registry.add({QString::fromLatin1(name) + tone, appearance,
                  [stage, previous, wasGeek, scene = scene](ScreenStage& screen) -> QQuickWindow* {
                    ModuleManager& modules = *stage.modules;
                    *previous = modules.activations();
                    *wasGeek = stage.detail->geekMode();
                    modules.setActivations(withInbound(modules.activations(), scene != Scene::off));
                    const Date now = Date::now();
                    // One port for 15 minutes (a timed block, TCP only), one for ever; a block on a port
                    // nobody listens on is not counted.
                    modules.setInboundBlocks(InboundBlockList{{{8000, TransportProtocol::tcp, now + 900},
                                                               {1716, TransportProtocol::udp, std::nullopt},
                                                               {3389, TransportProtocol::tcp, std::nullopt}}});
                    scanned(modules, scene == Scene::empty ? std::vector<Listener>{} : Listener::demo());
                    stage.section->selectFilter(scene == Scene::reachable ? QStringLiteral("reachable")
                                                : scene == Scene::blocked ? QStringLiteral("blocked")
                                                                          : QStringLiteral("listening"));
                    stage.section->tick();
                    stage.detail->setGeekMode(scene != Scene::firewallSimple);
                    const bool page = scene == Scene::firewallGeek || scene == Scene::firewallSimple;
                    // The page as the module catalogue frames it; the section as the main window does.
                    const QByteArray qml =
                        page ? QByteArray(
                                   "import QtQuick\nimport Corvane.Kit\nimport Corvane.Inbound\n"
                                   "Rectangle { required property var panel; width: 640; height: page.implicitHeight + "
                                   "40; color: Colors.brandBackground\n"
                                   "  InboundFirewallDetail { id: page; x: 20; y: 20; width: parent.width - 40; "
                                   "model: panel } }\n")
                             : QByteArray(
                                   "import QtQuick\nimport Corvane.Inbound\n"
                                   "InboundSectionView { required property var panel; width: 920; height: 900; "
                                   "model: panel }\n");
                    QObject* model = page ? static_cast<QObject*>(stage.detail) : static_cast<QObject*>(stage.section);
                    if (!screen.view.loadData(qml, QUrl(QStringLiteral("qrc:/inbound-screen.qml")),
                                              {{"panel", QVariant::fromValue(model)}})) {
                      return nullptr;
                    }
                    // The section's own scan on showing ends before the picture, too.
                    waitForScan(modules);
                    return screen.view.window();
                  },
                  [stage, previous, wasGeek] {
                    stage.detail->setGeekMode(*wasGeek);
                    stage.section->selectFilter(QStringLiteral("listening"));
                    stage.modules->setActivations(*previous);
                  }});
  }
}

}  // namespace corvane
