#include "TrayScreens.hpp"

#include <QCoreApplication>
#include <memory>
#include <tuple>
#include <vector>

#include "corvane/app/prompts/PromptCenter.hpp"
#include "corvane/platform/Uuid.hpp"

namespace corvane::program {

void registerTrayScreens(ScreenRegistry& registry, const TrayScreenStage& stage, bool dark) {
  TrayItem* const trayItem = stage.trayItem;
  TrayViewModel* const panelModel = stage.panelModel;
  InterfaceSettings* const interface = stage.interface;
  AppModel* const model = stage.model;
  registry.add({QStringLiteral("menu-bar-panel-") + (dark ? QStringLiteral("dark") : QStringLiteral("light")),
                AppearanceValues{.dark = dark, .reduceMotion = true},
                [trayItem](ScreenStage&) { return trayItem->panel(); }, [trayItem] { trayItem->hidePanel(); }});
  // The tray panel as the user opens it: simple, geek, and a peek (Alt held) from simple.
  const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
  for (const auto& [name, geek, peek] :
       {std::tuple{"panel-simple-", false, false}, std::tuple{"panel-geek-", true, false},
        std::tuple{"panel-geek-peek-", false, true}}) {
    registry.add({QString::fromUtf8(name) + tone, AppearanceValues{.dark = dark, .reduceMotion = true},
                  [trayItem, panelModel, interface, geek, peek](ScreenStage&) {
                    interface->setMode(geek ? UIMode::geek : UIMode::simple);
                    trayItem->showPanel();
                    if (peek) {
                      panelModel->setPanelVisible(false);
                      panelModel->setPanelVisible(true, true);
                    }
                    // The rows the panel fills as it opens are laid out before the picture.
                    for (int pass = 0; pass < 4; ++pass) {
                      QCoreApplication::sendPostedEvents();
                      QCoreApplication::processEvents();
                      if (QQuickWindow* window = trayItem->panel()) (void)window->grabWindow();
                    }
                    return trayItem->panel();
                  },
                  [trayItem, interface] {
                    trayItem->hidePanel();
                    interface->setMode(UIMode::simple);
                  }});
  }
  // The application menu open, "Check for Updates…" at its head.
  registry.add({QStringLiteral("update-menu-") + (dark ? QStringLiteral("dark") : QStringLiteral("light")),
                AppearanceValues{.dark = dark, .reduceMotion = true},
                [showWindow = stage.showWindow](ScreenStage&) -> QQuickWindow* {
                  QQuickWindow* window = showWindow();
                  if (!window) return nullptr;
                  QObject* menu = window->findChild<QObject*>(QStringLiteral("applicationMenu"));
                  if (!menu) menu = window->contentItem()->findChild<QObject*>(QStringLiteral("applicationMenu"));
                  if (!menu) return nullptr;
                  // Under its title in the window's menu bar, as a click there opens it.
                  menu->setProperty("y", 26);
                  if (!QMetaObject::invokeMethod(menu, "open")) return nullptr;
                  for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
                  return window;
                },
                [hideWindow = stage.hideWindow, mainWindow = stage.mainWindow] {
                  if (QQuickWindow* window = mainWindow()) {
                    QObject* menu = window->findChild<QObject*>(QStringLiteral("applicationMenu"));
                    if (!menu) menu = window->contentItem()->findChild<QObject*>(QStringLiteral("applicationMenu"));
                    if (menu) QMetaObject::invokeMethod(menu, "close");
                  }
                  hideWindow();
                }});
  // With two prompts waiting: the row that brings the prompt forward.
  const auto waiting = std::make_shared<std::vector<Uuid>>();
  registry.add({QStringLiteral("menu-bar-panel-waiting-") + (dark ? QStringLiteral("dark") : QStringLiteral("light")),
                AppearanceValues{.dark = dark, .reduceMotion = true},
                [trayItem, model, waiting](ScreenStage&) {
                  const Date now = model->centres().environment().clock->now();
                  for (const char* host : {"api.example.com", "updates.example.org"}) {
                    PromptRequest request;
                    request.id = waiting->emplace_back(Uuid::random());
                    request.event.id = Uuid::random();
                    request.event.date = now;
                    request.event.app.path = "/usr/bin/curl";
                    request.event.remote = RemoteEndpoint{"203.0.113.9", 443, host};
                    request.deadline = now + 3600;
                    model->centres().prompts().enqueue(request);
                  }
                  return trayItem->panel();
                },
                [trayItem, model, waiting] {
                  for (const Uuid& id : *waiting) model->centres().prompts().remove(id);
                  waiting->clear();
                  trayItem->hidePanel();
                }});
}

}  // namespace corvane::program
