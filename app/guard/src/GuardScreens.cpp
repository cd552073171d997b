#include "corvane/app/guard/GuardScreens.hpp"

#include <QCoreApplication>
#include <algorithm>
#include <memory>

#include "corvane/app/modules/GuardDemo.hpp"
#include "corvane/app/modules/GuardUnit.hpp"

namespace corvane {
namespace {

enum class Scene { grouped, timeline, rules, setup, unitStopped, detail };

ModuleActivations withGuard(ModuleActivations activations) {
  activations.installed.insert("processGuard");
  activations.enabled.insert("processGuard");
  return activations;
}

// The guard set up and watching in `mode`, with the screens' launches decided in that mode under
// the rules the screen holds.
void watching(ProcessGuardCenter& guard, GuardMode mode, Date now) {
  guard.setUnitState(SystemUnitState::Case::active);
  guard.setConnected(true);
  guard.report(GuardSetupStage::active, GuardClientState::running, mode);
  GuardStatus status{GuardClientState::running, std::nullopt, mode, true, "13", 12408, 3};
  // A kernel without the BPF LSM: the sentence names fanotify's gaps.
  status.decidedInKernel = false;
  guard.receiveStatus(status);
  guard.clearLog();
  guard.applyFetchedEvents(demoGuardLaunches(now, mode, guard.config().rules));
}

GuardRule rule(GuardRule::Kind kind, std::string value, GuardRule::Action action, std::string label, Date created,
               bool enabled = true) {
  GuardRule made;
  made.id = Uuid::random();
  made.kind = kind;
  made.value = std::move(value);
  made.action = action;
  made.label = std::move(label);
  made.enabled = enabled;
  made.created = created;
  return made;
}

}  // namespace

void registerProcessGuardScreens(ScreenRegistry& registry, const ProcessGuardScreenStage& stage, bool dark) {
  const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
  const AppearanceValues appearance{.dark = dark, .reduceMotion = true};
  const auto previous = std::make_shared<ModuleActivations>();
  const struct {
    const char* name;
    Scene scene;
  } scenes[] = {{"process-guard-grouped-", Scene::grouped},
                {"process-guard-timeline-", Scene::timeline},
                {"process-guard-rules-", Scene::rules},
                {"process-guard-setup-", Scene::setup},
                {"process-guard-unit-stopped-", Scene::unitStopped},
                {"process-guard-detail-", Scene::detail}};
  for (const auto& [name, scene] : scenes) {
    registry.add({QString::fromLatin1(name) + tone, appearance,
                  [stage, previous, scene = scene](ScreenStage& screen) -> QQuickWindow* {
                    ModuleManager& modules = *stage.modules;
                    ProcessGuardCenter& guard = modules.processGuard();
                    ProcessGuardSectionModel& section = *stage.section;
                    *previous = modules.activations();
                    modules.setActivations(withGuard(modules.activations()));
                    modules.apply(ModuleID::processGuard);
                    const Date now = Date::now();
                    // Each screen's rules are its own.
                    for (const GuardRule& old : std::vector<GuardRule>(guard.config().rules)) guard.removeRule(old.id);
                    section.setSearch({});
                    section.setHideSystem(true);
                    section.setOnlyBlocked(false);
                    section.selectPane(ProcessGuardSectionModel::Launches);
                    switch (scene) {
                      case Scene::grouped:
                        watching(guard, GuardMode::protect, now);
                        section.setLayout(ProcessGuardSectionModel::Grouped);
                        if (!section.isExpanded(QStringLiteral("/home/demo/Downloads/invoice-viewer"))) {
                          section.toggleGroup(QStringLiteral("/home/demo/Downloads/invoice-viewer"));
                        }
                        break;
                      case Scene::timeline: {
                        // Lockdown with the editor the user allowed: what else is not store
                        // software or the system's own is refused.
                        guard.addRule(rule(GuardRule::Kind::signingID, "deb.code.code", GuardRule::Action::allow,
                                           "Visual Studio Code", now - 86400 * 3));
                        watching(guard, GuardMode::lockdown, now - 60);
                        section.setLayout(ProcessGuardSectionModel::Timeline);
                        section.showNewLaunches();
                        // Three launches after the list was last brought up to date.
                        std::vector<GuardEvent> later =
                            demoGuardLaunches(now + 60, GuardMode::lockdown, guard.config().rules);
                        later.resize(3);
                        std::reverse(later.begin(), later.end());
                        GuardEventLog log = guard.log();
                        log.addBatch(later);
                        guard.clearLog();
                        guard.applyFetchedEvents(log.events);
                        break;
                      }
                      case Scene::rules: {
                        watching(guard, GuardMode::protect, now);
                        guard.addRule(rule(GuardRule::Kind::signingID, "deb.code.code", GuardRule::Action::allow,
                                           "Visual Studio Code", now - 86400 * 3));
                        guard.addRule(rule(GuardRule::Kind::pathPrefix, "/home/demo/Downloads/invoice-viewer",
                                           GuardRule::Action::block, "invoice-viewer", now - 3600));
                        guard.addRule(rule(GuardRule::Kind::cdhash,
                                           "5eed07a1c4f09b2e8d3f6a15c0e4b7d29a8f3c61e05b4d2a97c8e1f3b6d04a2c",
                                           GuardRule::Action::allow, "gopls", now - 7200));
                        guard.addRule(rule(GuardRule::Kind::pathPrefix, "/home/demo/.local/bin/",
                                           GuardRule::Action::allow, "Tools in my home folder", now - 86400, false));
                        section.selectPane(ProcessGuardSectionModel::Rules);
                        break;
                      }
                      case Scene::setup:
                        guard.clearLog();
                        guard.setConnected(false);
                        guard.setUnitState(SystemUnitState::Case::needsApproval);
                        guard.report(GuardSetupStage::needsApproval, std::nullopt, GuardMode::protect);
                        section.setLayout(ProcessGuardSectionModel::Grouped);
                        break;
                      case Scene::unitStopped:
                        // Switched on, and systemd says its service does not run.
                        guard.clearLog();
                        guard.setConnected(false);
                        guard.setUnitState(guardUnitState(
                            UnitProperties{GuardUnit::identifier, "", true, false, false, UnitActivity::stopped}));
                        guard.report(GuardSetupStage::failed, std::nullopt, GuardMode::protect);
                        section.setLayout(ProcessGuardSectionModel::Grouped);
                        break;
                      case Scene::detail: watching(guard, GuardMode::protect, now); break;
                    }
                    section.flush();
                    if (stage.detail) stage.detail->refresh();
                    const bool page = scene == Scene::detail;
                    const QByteArray qml =
                        page ? QByteArray(
                                   "import QtQuick\nimport Corvane.Kit\nimport Corvane.Modules\n"
                                   "Rectangle { required property var panel; width: 640; height: page.implicitHeight + "
                                   "40; color: Colors.brandBackground\n"
                                   "  ProcessGuardDetail { id: page; x: 20; y: 20; width: parent.width - 40; "
                                   "model: panel } }\n")
                             : QByteArray(
                                   "import QtQuick\nimport Corvane.Guard\n"
                                   "ProcessGuardSectionView { required property var panel; width: 960; height: 780; "
                                   "model: panel }\n");
                    QObject* model = page ? static_cast<QObject*>(stage.detail) : static_cast<QObject*>(stage.section);
                    if (!screen.view.loadData(qml, QUrl(QStringLiteral("qrc:/process-guard-screen.qml")),
                                              {{"panel", QVariant::fromValue(model)}})) {
                      return nullptr;
                    }
                    QCoreApplication::processEvents();
                    return screen.view.window();
                  },
                  [stage, previous] {
                    stage.section->selectPane(ProcessGuardSectionModel::Launches);
                    stage.section->setLayout(ProcessGuardSectionModel::Grouped);
                    stage.modules->processGuard().clearLog();
                    stage.modules->setActivations(*previous);
                    stage.modules->apply(ModuleID::processGuard);
                  }});
  }
}

}  // namespace corvane
