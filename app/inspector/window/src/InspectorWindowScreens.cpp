#include "corvane/app/inspector/window/InspectorWindowScreens.hpp"

#include <QCoreApplication>
#include <QSignalBlocker>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "corvane/app/inspector/agents/AgentSampleCalls.hpp"
#include "corvane/app/inspector/composerflows/DemoFlows.hpp"
#include "corvane/app/inspector/window/InspectorAgentsTabModel.hpp"
#include "corvane/app/inspector/window/InspectorCommands.hpp"
#include "corvane/app/inspector/window/InspectorComposerTabModel.hpp"
#include "corvane/shared/records/AppMatcher.hpp"

namespace corvane {

void registerInspectorWindowScreens(ScreenRegistry& registry, const InspectorWindowScreenStage& stage) {
  InspectorWindowModel* const windowModel = stage.window;
  ComposerStore* const composer = stage.composer;
  InspectorAnalysis* const analysis = stage.analysis;
  const ClockPtr clock = stage.clock;
  const auto openTab = [windowModel, open = stage.openWindow](InspectorTab tab) -> QQuickWindow* {
    windowModel->selectTab(tab);
    return open();
  };
  const auto closeWindow = [shown = stage.shownWindow] {
    if (QQuickWindow* window = shown()) window->hide();
  };
  // The analysis's own calls again once an Agents screen is taken.
  const auto showAgentCalls = [windowModel, analysis, closeWindow] {
    closeWindow();
    InspectorAgentsTabModel* agents = windowModel->agentsTab();
    if (agents->leftPanel()->revealed()) agents->leftPanel()->toggleReveal();
    agents->setSecretsOnly(false);
    std::vector<AgentCall> calls;
    for (const auto& [id, call] : analysis->calls()) calls.push_back(call);
    agents->setCalls(std::move(calls));
    agents->setMonth(analysis->monthCost(), analysis->monthlyLimit());
    agents->sessionList()->editor()->close();
  };
  // Capture of four programs while the row's picture is taken, the settings as they were after.
  const auto before = std::make_shared<std::optional<InspectorSettings>>();
  const auto watchPrograms = [settings = stage.settings, before](bool on) {
    FilterSettings changed = settings->settings();
    if (on) {
      *before = changed.inspector;
      changed.inspector.enabled = true;
      changed.inspector.apps = {AppMatcher::path("/usr/bin/curl"), AppMatcher::path("/usr/lib/firefox/firefox"),
                                AppMatcher::path("/usr/bin/node"), AppMatcher::path("/usr/share/code/code")};
    } else if (*before) {
      changed.inspector = **before;
      before->reset();
    }
    settings->updateSettings(changed);
  };
  for (const bool dark : {false, true}) {
    const QString tone = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
    const AppearanceValues appearance{.dark = dark, .reduceMotion = true};
    registry.add({QStringLiteral("inspector-tab-composer") + tone, appearance,
                  [openTab](ScreenStage&) { return openTab(InspectorTab::composer); }, closeWindow});
    registry.add({QStringLiteral("inspector-tab-composer-environments") + tone, appearance,
                  [windowModel, openTab](ScreenStage&) {
                    QQuickWindow* window = openTab(InspectorTab::composer);
                    windowModel->composerTab()->openEnvironments();
                    for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
                    return window;
                  },
                  [windowModel, closeWindow] {
                    windowModel->composerTab()->closeSheet();
                    closeWindow();
                  }});
    registry.add({QStringLiteral("inspector-tab-flows-empty") + tone, appearance,
                  [composer, openTab](ScreenStage&) {
                    // A selection naming no flow: the tab's appearance keeps it, so the empty
                    // panel shows beside the demo's flows.
                    composer->setSelectedFlowID(Uuid::random());
                    return openTab(InspectorTab::flows);
                  },
                  [composer, closeWindow] {
                    if (!composer->flows().empty()) composer->setSelectedFlowID(composer->flows().front().id);
                    closeWindow();
                  }});
    registry.add({QStringLiteral("inspector-tab-flows") + tone, appearance,
                  [composer, openTab](ScreenStage&) {
                    QQuickWindow* window = openTab(InspectorTab::flows);
                    if (!composer->selectedFlow()) composer->newFlow("New flow");
                    return window;
                  },
                  closeWindow});
    // The demo's flows: the list with the checkout's newest run, an older failed run picked, that
    // run's failed step opened, and a run held on its order step.
    const auto showCheckout = [composer, openTab, windowModel](bool olderRun, bool openStep) {
      if (composer->flows().empty()) return openTab(InspectorTab::flows);
      const ComposerFlow checkout = composer->flows().front();
      composer->setSelectedFlowID(checkout.id);
      FlowEditorModel* editor = windowModel->flowsTab()->flowEditor();
      if (olderRun && checkout.runs.size() > 1) editor->pickRun(QString::fromStdString(checkout.runs[1].id.text()));
      if (openStep && !checkout.steps.empty()) {
        editor->toggleExpanded(QString::fromStdString(checkout.steps.back().id.text()));
      }
      QQuickWindow* window = openTab(InspectorTab::flows);
      for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
      return window;
    };
    const auto resetCheckout = [composer, closeWindow] {
      // Another flow selected and back: the editor's chosen run and open steps start afresh.
      composer->setSelectedFlowID(std::nullopt);
      if (!composer->flows().empty()) composer->setSelectedFlowID(composer->flows().front().id);
      closeWindow();
    };
    registry.add({QStringLiteral("flows-list") + tone, appearance,
                  [showCheckout](ScreenStage&) { return showCheckout(false, false); }, resetCheckout});
    registry.add({QStringLiteral("flows-runs") + tone, appearance,
                  [showCheckout](ScreenStage&) { return showCheckout(true, false); }, resetCheckout});
    registry.add({QStringLiteral("flows-step") + tone, appearance,
                  [showCheckout](ScreenStage&) { return showCheckout(true, true); }, resetCheckout});
    const auto flowBefore = std::make_shared<std::optional<ComposerFlow>>();
    registry.add({QStringLiteral("flows-editor-running") + tone, appearance,
                  [composer, showCheckout, flowBefore](ScreenStage&) {
                    if (!composer->flows().empty()) {
                      *flowBefore = composer->flows().front();
                      composer->setTransport(std::make_shared<DemoFlowTransport>(false, true));
                      composer->runFlow(composer->flows().front().id);
                      for (int pass = 0; pass < 200 && composer->liveRun().size() < 2; ++pass) {
                        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                      }
                    }
                    return showCheckout(false, false);
                  },
                  [composer, flowBefore, resetCheckout] {
                    composer->stopFlow();
                    for (int pass = 0; pass < 200 && composer->isRunningFlow(); ++pass) {
                      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                    }
                    // The stopped run is the picture's only: the flow goes back as it was.
                    if (*flowBefore) composer->updateFlow(**flowBefore);
                    flowBefore->reset();
                    composer->setTransport(nullptr);
                    resetCheckout();
                  }});
    // The Agents tab before any call, then over a fixed afternoon of sessions: the Claude Code
    // session chosen, its calls with secrets only, and its secrets revealed.
    registry.add({QStringLiteral("inspector-tab-agents-empty") + tone, appearance,
                  [windowModel, openTab](ScreenStage&) {
                    windowModel->agentsTab()->setCalls({});
                    return openTab(InspectorTab::agents);
                  },
                  showAgentCalls});
    // The session list over the same afternoon with a monthly limit mostly used, and its editor. The
    // demo's own calls keep counting into the month: the analysis is held quiet while the picture
    // is taken.
    for (const bool editing : {false, true}) {
      const auto quiet = std::make_shared<std::optional<QSignalBlocker>>();
      registry.add(
          {QStringLiteral("inspector-tab-agents-limit") + (editing ? QStringLiteral("-editor") : QString()) + tone,
           appearance,
           [windowModel, analysis, clock, openTab, editing, quiet](ScreenStage&) {
             InspectorAgentsTabModel* agents = windowModel->agentsTab();
             quiet->emplace(analysis);
             agents->setCalls(sampleAgentCalls(clock->now()));
             agents->setMonth(42.37, 50);
             QQuickWindow* window = openTab(InspectorTab::agents);
             if (editing) {
               agents->sessionList()->openLimitEditor();
               for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
             }
             return window;
           },
           [quiet, showAgentCalls] {
             quiet->reset();
             showAgentCalls();
           }});
    }
    // A session longer than the tokens chart draws: its last 120 calls, one point apart.
    // These screens' month is the sample sessions' own, the demo's calls held out of it as above.
    const auto sampleMonth = [analysis](InspectorAgentsTabModel* agents, std::optional<QSignalBlocker>& quiet) {
      quiet.emplace(analysis);
      double month = 0;
      for (const AgentSession& session : agents->sessions()) month += session.totalCost().value_or(0);
      agents->setMonth(month, 0);
    };
    const auto chartQuiet = std::make_shared<std::optional<QSignalBlocker>>();
    registry.add({QStringLiteral("inspector-tab-agents-chart") + tone, appearance,
                  [windowModel, clock, openTab, sampleMonth, chartQuiet](ScreenStage&) {
                    InspectorAgentsTabModel* agents = windowModel->agentsTab();
                    std::vector<AgentCall> calls = sampleAgentCalls(clock->now());
                    for (AgentCall& call : sampleLongAgentSession(clock->now())) calls.push_back(call);
                    agents->setCalls(std::move(calls));
                    sampleMonth(agents, *chartQuiet);
                    for (const AgentSession& session : agents->sessions()) {
                      if (session.calls.size() > 120) agents->select(QString::fromStdString(session.id));
                    }
                    return openTab(InspectorTab::agents);
                  },
                  [chartQuiet, showAgentCalls] {
                    chartQuiet->reset();
                    showAgentCalls();
                  }});
    // Each also at the window's least size, where the panels must still fit side by side.
    const struct {
      const char* state;
      bool narrow;
    } shapes[] = {{"sessions", false}, {"secrets", false}, {"revealed", false}, {"sessions", true}, {"revealed", true}};
    for (const auto& one : shapes) {
      const char* const state = one.state;
      const bool narrow = one.narrow;
      const auto quiet = std::make_shared<std::optional<QSignalBlocker>>();
      const QString shape = narrow ? QStringLiteral("-narrow") : QString();
      registry.add({QStringLiteral("inspector-tab-agents-") + QString::fromUtf8(state) + shape + tone, appearance,
                    [windowModel, clock, openTab, state, narrow, sampleMonth, quiet](ScreenStage&) {
                      InspectorAgentsTabModel* agents = windowModel->agentsTab();
                      agents->setCalls(sampleAgentCalls(clock->now()));
                      sampleMonth(agents, *quiet);
                      for (const AgentSession& session : agents->sessions()) {
                        if (session.app.name == "Claude Code") agents->select(QString::fromStdString(session.id));
                      }
                      const std::string_view shown = state;
                      if (shown != "sessions") agents->setSecretsOnly(true);
                      if (shown == "revealed") agents->leftPanel()->toggleReveal();
                      QQuickWindow* window = openTab(InspectorTab::agents);
                      if (window && narrow) window->resize(inspectorWindowMinimumWidth, inspectorWindowMinimumHeight);
                      return window;
                    },
                    [quiet, showAgentCalls, shown = stage.shownWindow] {
                      quiet->reset();
                      if (QQuickWindow* window = shown()) window->resize(inspectorWindowWidth, inspectorWindowHeight);
                      showAgentCalls();
                    }});
    }
    // The whole window over the demo's log and its held messages: the paused banner shows over
    // every tab but Rules, whose title counts them.
    registry.add({QStringLiteral("inspector-tab-requests") + tone, appearance,
                  [openTab](ScreenStage&) { return openTab(InspectorTab::requests); }, closeWindow});
    // curl's POST chosen: its detail under the table, with Copy as cURL and Open in Composer.
    registry.add({QStringLiteral("inspector-tab-requests-selected") + tone, appearance,
                  [windowModel, openTab](ScreenStage&) {
                    QQuickWindow* window = openTab(InspectorTab::requests);
                    if (RequestsWorkspaceModel* requests = windowModel->requestsTab()) requests->selectRow(7);
                    for (int pass = 0; pass < 6; ++pass) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                    return window;
                  },
                  closeWindow});
    registry.add({QStringLiteral("inspector-tab-streams") + tone, appearance,
                  [openTab](ScreenStage&) { return openTab(InspectorTab::streams); }, closeWindow});
    registry.add({QStringLiteral("inspector-tab-rules") + tone, appearance,
                  [openTab](ScreenStage&) { return openTab(InspectorTab::rules); }, closeWindow});
    registry.add({QStringLiteral("inspector-tab-rules-editor") + tone, appearance,
                  [windowModel, openTab](ScreenStage&) {
                    QQuickWindow* window = openTab(InspectorTab::rules);
                    if (InspectorRulesTabModel* rules = windowModel->rulesTab()) rules->editRow(1);
                    for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
                    return window;
                  },
                  [windowModel, closeWindow] {
                    if (InspectorRulesTabModel* rules = windowModel->rulesTab()) rules->closeEditor();
                    closeWindow();
                  }});
    for (const bool geek : {false, true}) {
      registry.add({QStringLiteral("panel-") + (geek ? QStringLiteral("geek") : QStringLiteral("simple")) +
                        QStringLiteral("-inspector") + tone,
                    appearance,
                    [geek, watchPrograms, showPanel = stage.showPanel](ScreenStage&) {
                      watchPrograms(true);
                      return showPanel(geek);
                    },
                    [watchPrograms, hidePanel = stage.hidePanel] {
                      hidePanel();
                      watchPrograms(false);
                    }});
    }
  }
}

}  // namespace corvane
