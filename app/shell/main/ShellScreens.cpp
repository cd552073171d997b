#include "ShellScreens.hpp"

#include <set>
#include <string>
#include <utility>

#include "NoticeAlertPresenter.hpp"

namespace corvane::program {

void registerMainWindowScreens(ScreenRegistry& registry, const MainWindowScreenStage& stage, bool dark) {
  const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
  for (const UIMode mode : allModes()) {
    const std::set<std::string> modules{"inboundFirewall", "dataBudget", "sceneProfiles",
                                        "processGuard",    "dnsControl", "inspector"};
    for (const AppSection section : visibleSections(mode, modules, true)) {
      const QString name =
          QStringLiteral("main-%1-%2-%3")
              .arg(QString::fromUtf8(rawValue(section).data()), QString::fromUtf8(rawValue(mode).data()), tone);
      registry.add({name, AppearanceValues{.dark = dark, .reduceMotion = true},
                    [stage, mode, modules, section](ScreenStage&) {
                      stage.model->centres().modules().setActivations({modules, modules});
                      stage.interface->setMode(mode);
                      stage.model->navigation().setSelectedSection(section);
                      return stage.showWindow();
                    },
                    [stage] { stage.hideWindow(); }});
    }
  }
  // The set-up guide over the overview, the sidebar beside it.
  registry.add({QStringLiteral("main-setup-guide-%1").arg(tone), AppearanceValues{.dark = dark, .reduceMotion = true},
                [stage](ScreenStage&) {
                  stage.interface->setMode(UIMode::simple);
                  stage.model->navigation().setSelectedSection(AppSection::overview);
                  if (stage.onboarding) stage.onboarding->setPresented(true);
                  return stage.showWindow();
                },
                [stage] {
                  if (stage.onboarding) stage.onboarding->setPresented(false);
                  stage.hideWindow();
                }});
  // A section picked while the guide was on screen: Connections, the guide a card beside it.
  registry.add({QStringLiteral("main-setup-guide-card-%1").arg(tone),
                AppearanceValues{.dark = dark, .reduceMotion = true},
                [stage](ScreenStage&) {
                  stage.interface->setMode(UIMode::simple);
                  if (stage.onboarding) stage.onboarding->setPresented(true);
                  stage.model->navigation().pickSection(AppSection::connections);
                  return stage.showWindow();
                },
                [stage] {
                  if (stage.onboarding) stage.onboarding->setPresented(false);
                  stage.model->navigation().setSelectedSection(AppSection::overview);
                  stage.hideWindow();
                }});
}

void registerSettingsScreens(ScreenRegistry& registry, const MainWindowScreenStage& stage, bool dark) {
  const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
  for (const SettingsPane pane : allSettingsPanes) {
    const QString name = QStringLiteral("settings-%1-%2").arg(QString::fromUtf8(rawValue(pane).data()), tone);
    registry.add({name, AppearanceValues{.dark = dark, .reduceMotion = true},
                  [stage, pane](ScreenStage&) {
                    stage.interface->setMode(UIMode::geek);
                    stage.model->navigation().setSelectedSection(AppSection::settings);
                    stage.model->navigation().setSettingsPane(pane);
                    return stage.showWindow();
                  },
                  [stage] {
                    stage.model->navigation().setSettingsPane(SettingsPane::general);
                    stage.hideWindow();
                  }});
  }
  if (!stage.settings) return;
  registry.add({QStringLiteral("settings-terminal-monitor-%1").arg(tone),
                AppearanceValues{.dark = dark, .reduceMotion = true}, [stage](ScreenStage& screen) -> QQuickWindow* {
                  // At the width of the catalogue's detail column, on the window's background.
                  const QByteArray panel =
                      "import QtQuick\nimport Corvane.Kit\nimport Corvane.Settings\n"
                      "Rectangle {\n  required property TerminalMonitorModel model\n  width: 680\n"
                      "  height: panel.implicitHeight + 48\n  color: Colors.brandBackground\n"
                      "  TerminalMonitorPanel { id: panel; x: 24; y: 24; width: 632; model: parent.model }\n}\n";
                  const bool loaded = screen.view.loadData(
                      panel, QUrl(QStringLiteral("qrc:/corvane/screens/TerminalMonitor.qml")),
                      {{QStringLiteral("model"), QVariant::fromValue(stage.settings->terminalMonitor())}});
                  return loaded ? screen.view.window() : nullptr;
                }});
}

void registerNoticeScreens(ScreenRegistry& registry, const NoticeScreenStage& stage, bool dark) {
  const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
  const std::pair<const char*, NoticeAlert> alerts[] = {
      {"notice-app-stopped-", CrashGuard::noticeAlert({CrashNotice::Kind::appStopped(true), Date{}})},
      {"notice-crash-loop-", CrashGuard::noticeAlert({{CrashNotice::Kind::Case::safeMode, false}, Date{}})},
      {"notice-upgrade-", CrashGuard::upgradeAlert(CrashResponse::block)},
      {"notice-report-saved-",
       stage.crashGuard->reportSavedAlert(CrashReport::fileName(*parseIso8601("2025-01-15T10:30:00Z")))},
      {"notice-inspector-proxy-",
       AppCentres::inspectorProxyFailureAlert(
           "The Inspector could not be switched on because the filter refused its settings.")},
  };
  for (const auto& [prefix, alert] : alerts) {
    stage.models->push_back(std::make_unique<NoticeAlertModel>(alert));
    NoticeAlertModel* alertModel = stage.models->back().get();
    registry.add({QString::fromLatin1(prefix) + tone, AppearanceValues{.dark = dark, .reduceMotion = true},
                  [alertModel](ScreenStage& screen) -> QQuickWindow* {
                    return NoticeAlertPresenter::load(screen.view, *alertModel) ? screen.view.window() : nullptr;
                  }});
  }
}

}  // namespace corvane::program
