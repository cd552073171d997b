#include "Application.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSignalBlocker>
#include <cstdio>
#include <random>
#include <tuple>

#include "DataBudgetScreens.hpp"
#include "ShellScreens.hpp"
#include "TrayScreens.hpp"
#include "corvane/app/apps/AppDossierScreens.hpp"
#include "corvane/app/apps/AppIconCache.hpp"
#include "corvane/app/appsview/AppsScreens.hpp"
#include "corvane/app/blocklists/BlocklistScreens.hpp"
#include "corvane/app/connections/ConnectionLog.hpp"
#include "corvane/app/connections/ConnectionsScreens.hpp"
#include "corvane/app/devicesview/DeviceScreens.hpp"
#include "corvane/app/dns/DNSScreens.hpp"
#include "corvane/app/filtercontrol/InstallPlace.hpp"
#include "corvane/app/guard/GuardScreens.hpp"
#include "corvane/app/inbound/InboundScreens.hpp"
#include "corvane/app/inspector/agents/AgentSampleCalls.hpp"
#include "corvane/app/inspector/composereditor/ComposerEditorScreens.hpp"
#include "corvane/app/inspector/composerflows/DemoFlows.hpp"
#include "corvane/app/inspector/composerpanes/ComposerDemo.hpp"
#include "corvane/app/inspector/composerpanes/ComposerPanesScreens.hpp"
#include "corvane/app/inspector/composersheets/CodeCompareScreens.hpp"
#include "corvane/app/inspector/composersheets/ComposerSheetsScreens.hpp"
#include "corvane/app/inspector/data/RawCaptureDetailScreens.hpp"
#include "corvane/app/inspector/data/TimingWaterfallScreens.hpp"
#include "corvane/app/inspector/detail/SessionDetailScreens.hpp"
#include "corvane/app/inspector/panes/SessionPanesScreens.hpp"
#include "corvane/app/inspector/requests/RequestsScreens.hpp"
#include "corvane/app/inspector/ruleeditor/InspectorRuleEditorScreens.hpp"
#include "corvane/app/inspector/rules/InspectorPauseScreens.hpp"
#include "corvane/app/inspector/streams/StreamsScreens.hpp"
#include "corvane/app/inspector/views/InspectorScreens.hpp"
#include "corvane/app/inspector/window/InspectorWindowScreens.hpp"
#include "corvane/app/kit/KitEngine.hpp"
#include "corvane/app/lan/NetworkScreens.hpp"
#include "corvane/app/map/MapScreens.hpp"
#include "corvane/app/modules/ModulesScreens.hpp"
#include "corvane/app/onboarding/OnboardingScreens.hpp"
#include "corvane/app/overview/OverviewScreens.hpp"
#include "corvane/app/prompts/PromptScreens.hpp"
#include "corvane/app/rules/RulesScreens.hpp"
#include "corvane/app/shell/MenuCommands.hpp"
#include "corvane/app/shell/ShellComposition.hpp"
#include "corvane/app/traffic/TrafficScreens.hpp"
#include "corvane/app/updates/UpdatesScreens.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/PrivilegedCommand.hpp"
#include "corvane/platform/linux/DebianPackageRemoval.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/linux/PkexecPrivilegedCommand.hpp"
#include "corvane/platform/linux/ProcCodeIdentitySource.hpp"
#include "corvane/platform/linux/ResolvConfResolverSource.hpp"
#include "corvane/platform/linux/SystemdUnitServices.hpp"
#include "corvane/platform/linux/TestSeams.hpp"
#include "corvane/platform/linux/XdgAutostartLoginItem.hpp"
#include "corvane/platform/sim/DemoPrivilegedCommand.hpp"
#include "corvane/widget/WidgetScreens.hpp"

#include <unistd.h>

#include <cstdlib>

namespace corvane::program {
namespace {

// The application as the package installs it; a test that installs into a root of its own names
// the program there with an absolute CORVANE_INSTALLED_PROGRAM.
std::string installedProgram() {
  const std::optional<std::string> setting = testseams::value("CORVANE_INSTALLED_PROGRAM");
  if (setting && setting->starts_with('/')) return *setting;
  return "/usr/lib/corvane/Corvane";
}

// The installed switch program, or an absolute CORVANE_FILTER_SWITCH (a stand-in in tests: polkit's
// action names only the installed one, so any other still asks for an administrator's password).

std::string protectionSwitchProgram() {
  if (const auto setting = testseams::value("CORVANE_FILTER_SWITCH"); setting && setting->starts_with('/'))
    return *setting;
  return "/usr/libexec/corvane/corvane-filter-switch";
}

// Corvane Guard's switch program, or an absolute CORVANE_GUARD_SWITCH (a stand-in in tests), as for
// the filter's.
std::string guardSwitchProgram() {
  if (const auto setting = testseams::value("CORVANE_GUARD_SWITCH"); setting && setting->starts_with('/'))
    return *setting;
  return "/usr/libexec/corvane/corvane-guard-switch";
}

// The test settings the switch program honours outside pkexec too: an absolute CORVANE_SYSTEMCTL
// (a stand-in for systemctl) and CORVANE_SYSTEMD_RUN_DIR (where systemd would mark that it runs).
void applySystemdTestSettings(SystemdServicesOptions& services) {
  if (const auto systemctl = testseams::value("CORVANE_SYSTEMCTL"); systemctl && systemctl->starts_with('/'))
    services.systemctl = *systemctl;
  if (const auto run = testseams::value("CORVANE_SYSTEMD_RUN_DIR"); run && run->starts_with('/'))
    services.systemdRunDirectory = *run;
}

}  // namespace

const std::string& runVersion() {
  static const std::string version = [] {
    const std::optional<std::string> played = testseams::value("CORVANE_PLAY_VERSION");
    std::string chosen = played && !played->empty() ? *played : std::string(CORVANE_SHORT_VERSION);
    ::unsetenv("CORVANE_PLAY_VERSION");
    return chosen;
  }();
  return version;
}

Application::Application(Settings settings, QObject* parent) : QObject(parent), settings_(std::move(settings)) {
  std::mt19937_64 seeds(settings_.seed);

  // Programs are named and drawn as the desktop's menus show them, in every view.
  programEntries_ = settings_.programEntries;
  if (!programEntries_) {
    programEntries_ = std::make_shared<const DesktopEntryIndex>(DesktopEntryIndex::Settings::fromEnvironment());
  }

  // The lifecycle answers every quit first, before the crash guard's termination handling (both
  // run at aboutToQuit, in the order they were connected).
  const auto quitRecord = std::make_shared<QuitRecord>();
  CodeIdentitySourcePtr identities = settings_.identities;
  if (!identities)
    identities = std::make_shared<ProcCodeIdentitySource>(ProcCodeIdentitySource::Settings::fromEnvironment());
  lifecycle_ = std::make_unique<ApplicationLifecycle>(quitRecord, std::move(identities), ::getpid());
  if (QCoreApplication* application = QCoreApplication::instance()) {
    connect(application, &QCoreApplication::aboutToQuit, this, [this] { lifecycle_->recordQuit(quitSignal_); });
  }

  // The application's start-up, live on the filter link or in demo mode, and the consoles writing
  // its lines. The program's --demo and CorvaneDemo=1 stand for the launch argument.
  CorvaneApp::Environment environment;
  environment.model.mainThread = settings_.mainThread;
  environment.model.programEntries = programEntries_;
  environment.model.clock = settings_.clock;
  environment.model.defaults = settings_.defaults;
  environment.model.demoSeed = seeds();
  environment.model.shortVersion = runVersion();
  environment.model.quitRecord = quitRecord;
  environment.arguments = {settings_.executable};
  if (settings_.demo) environment.arguments.emplace_back(CorvaneApp::demoArgument);
  environment.programFolder = InstallPlace::programFolder(settings_.executable);
  // The login item starts this very program at login.
  environment.model.loginItems = std::make_shared<XdgAutostartLoginItem>(settings_.executable);
  SystemdServicesOptions services;
  services.worker = settings_.servicesWorker;
  applySystemdTestSettings(services);
  // Filtering on and off and starting the filter: the installed switch program through pkexec,
  // a password each time. CORVANE_FILTER_SWITCH points tests at a stand-in. Demo mode changes
  // nothing on the machine: its administrator answers without running anything.
  PrivilegedCommandPtr privileged = settings_.demo ? PrivilegedCommandPtr(std::make_shared<DemoPrivilegedCommand>())
                                                   : std::make_shared<PkexecPrivilegedCommand>();
  services.protectionSwitch = [privileged, program = protectionSwitchProgram()](const std::string& argument) {
    return privileged->run({program, argument});
  };
  // Corvane Guard's unit on and off (the Processes section's banner, the module's switch, the
  // uninstaller): its own program under its own polkit action, never the filter's.
  services.guardSwitch = [privileged, program = guardSwitchProgram()](const std::string& argument) {
    return privileged->run({program, argument});
  };
  environment.unitServices = std::make_shared<SystemdUnitServices>(settings_.mainThread, services);
  DebianPackageRemovalOptions removal;
  removal.worker = settings_.removalWorker;
  environment.model.applicationRemoval = std::make_shared<DebianPackageRemoval>(settings_.mainThread, removal);
  environment.model.privilegedCommands = privileged;
  environment.model.resolvers = std::make_shared<SystemResolvers>(std::make_shared<ResolvConfResolverSource>());
  app_ = std::make_unique<CorvaneApp>(std::move(environment));
  model_ = &app_->model();
  centres_ = &model_->centres();
  // Whether budget alerts can reach the user is read again each time the application comes forward.
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      if (state != Qt::ApplicationActive) return;
      if (DataBudgetCenter* center = centres_->modules().dataBudget()) center->refreshAuthorization();
      centres_->modules().wifiGuard().refreshAuthorization();
    });
  }
  const bool demo = app_->isDemo();
  console_ = std::make_unique<DemoConsole>(
      &centres_->connectionLog(), &centres_->prompts(), &centres_->rules().rulesState(), settings_.mainThread,
      std::mt19937_64(seeds()), settings_.writeLine, programEntries_,
      demo && settings_.demoUserAnswers ? DemoConsole::Answering::demoUser : DemoConsole::Answering::nobody);
  if (XPCClient* client = centres_->client()) {
    link_ = std::make_unique<FilterLinkConsole>(client, FilterLinkConsole::socketsOf(*client), settings_.mainThread,
                                                settings_.writeLine);
    // Another instance answers the filter for this user (one the one-instance lock could not
    // find): this one cannot, and ends rather than show prompts it may not answer.
    connect(client, &XPCClient::anotherInstanceAnswers, this, [this] {
      settings_.writeLine("Corvane: already running; the filter answers another instance of it, so this one ends.");
      QCoreApplication::exit(0);
    });
  }

  // The views: one engine with the kit, the appearance following the desktop.
  Appearance::Inputs inputs;
  if (!settings_.screenshots) {
    portal_ = std::make_unique<PortalAppearanceSource>();
    inputs.portal = portal_.get();
  }
  inputs.defaults = settings_.defaults;
  appearance_ = std::make_unique<Appearance>(inputs);
  engine_ = std::make_unique<QQmlEngine>();
  if (settings_.warnings) settings_.warnings->watch(*engine_);
  kit::prepareEngine(*engine_, appearance_.get());
  AppIconCache::attach(*engine_, std::make_shared<AppIconCache>(programEntries_));

  onboarding_ = std::make_unique<OnboardingCoordinator>();
  mainWindowModel_ =
      std::make_unique<MainWindowModel>(model_, mainWindowParts(*centres_), &app_->interface(), onboarding_.get());
  mainWindow_ = std::make_unique<QmlView>(*engine_);
  if (!mainWindow_->loadType(QStringLiteral("Corvane.Program"), QStringLiteral("MainWindowShell"),
                             {{QStringLiteral("model"), QVariant::fromValue<QObject*>(mainWindowModel_.get())}})) {
    std::fprintf(stderr, "Corvane: the main window did not load: %s\n", qPrintable(mainWindow_->errorText()));
  }
  makeInspectorWindow();
  trayItem_ = std::make_unique<TrayItem>(*engine_, *appearance_);
  connect(trayItem_.get(), &TrayItem::openMainWindowRequested, this, &Application::showMainWindow);
  connect(lifecycle_.get(), &ApplicationLifecycle::mainWindowRequested, trayItem_.get(), &TrayItem::openMainWindow);
  connect(model_, &AppModel::settingsWindowRequested, this, &Application::showMainWindow);
  connect(trayItem_.get(), &TrayItem::quitRequested, this, &Application::quitRequested);
  // The quit the crash guard takes for the owner's says goodbye to the filter, so its crash block
  // does not engage: unless the crash response is known to keep connections open, that quit comes
  // only from this program's own window, never from the tray menu another program can reach.
  trayItem_->quitNeedsOwnWindow = [this] {
    return !(centres_->rules().hasFilterSettings() &&
             centres_->rules().settings().crashResponse == CrashResponse::keepOpen);
  };
  // The uninstaller's last step is the application's own quit.
  connect(model_, &AppModel::terminationRequested, this, &Application::quitRequested);
  // The tray's symbol and its panel's content follow the protection status.
  trayModel_ = std::make_unique<TrayViewModel>(model_, trayParts(*centres_), &app_->interface());
  trayItem_->setContent({QStringLiteral("Corvane.Shell"),
                         QStringLiteral("TrayView"),
                         {{QStringLiteral("model"), QVariant::fromValue<QObject*>(trayModel_.get())}}});
  connect(trayModel_.get(), &TrayViewModel::openMainWindowRequested, trayItem_.get(), &TrayItem::openMainWindow);
  connect(trayModel_.get(), &TrayViewModel::quitRequested, trayItem_.get(), &TrayItem::quit);
  connect(mainWindowModel_.get(), &MainWindowModel::quitRequested, trayItem_.get(), &TrayItem::quit);
  connect(mainWindowModel_.get(), &MainWindowModel::openInstalledRequested, this, [this] {
    programAfterExit_ = installedProgram();
    trayItem_->quit();
  });
  const auto label = [this] {
    trayItem_->setSymbol(trayModel_->symbol());
    trayItem_->setToolTip(trayModel_->accessibleLabel());
    trayItem_->setDevicesInUse(centres_->devices().isInUse(CaptureDevice::camera),
                               centres_->devices().isInUse(CaptureDevice::microphone));
  };
  label();
  connect(trayModel_.get(), &TrayViewModel::changed, this, label);
  // A row that opens another window closes the panel first; the set-up row opens the guide.
  connect(trayModel_.get(), &TrayViewModel::closePanelRequested, trayItem_.get(), &TrayItem::hidePanel);
  connect(trayModel_.get(), &TrayViewModel::setupGuideRequested, this, [this] {
    onboarding_->setPresented(true);
    showMainWindow();
  });
  // The panel's live rows, its interface sampling and its throughput start run only while the
  // panel is shown and not minimised; Alt held as it opens peeks at the geek panel.
  if (QQuickWindow* panel = trayItem_->panel()) {
    const auto follow = [panel, model = trayModel_.get()] {
      const bool seen = panel->isVisible() && panel->visibility() != QWindow::Minimized;
      model->setPanelVisible(seen, QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier));
    };
    connect(panel, &QWindow::visibleChanged, trayModel_.get(), follow);
    connect(panel, &QWindow::visibilityChanged, trayModel_.get(), follow);
  }

  makePromptPresenter();
  makeUpdates();
  // The tray panel's waiting row raises the shown prompt panel.
  connect(trayModel_.get(), &TrayViewModel::showPromptPosted, promptPresenter_.get(), &PromptPresenter::bringForward);

  // The crash guard's alerts and what the desktop does with a report.
  alerts_ = std::make_shared<NoticeAlertPresenter>(*engine_);
  desktop_ = std::make_shared<DesktopReportActions>();
  connect(&desktop_->systemSettings(), &SystemSettings::ownSettingsRequested, this, [this] {
    model_->navigation().setSelectedSection(AppSection::settings);
    showMainWindow();
  });
  centres_->crashGuard().alerts = alerts_;
  centres_->crashGuard().desktop = desktop_;

  if (settings_.screenshots) return;
  // With a tray icon the application lives on in it when its windows close; without one the main
  // window is its way in, so it is shown at launch and closing it quits.
  const bool tray = trayItem_->trayAvailable();
  QGuiApplication::setQuitOnLastWindowClosed(!tray);
  const bool onboarded =
      settings_.defaults && settings_.defaults->boolValue(OnboardingCoordinator::completedKey).value_or(false);
  if (!tray || mainWindowShownAtLaunch(demo, app_->reopenAfterUpdate(), onboarded)) showMainWindow();
}

void Application::makeInspectorWindow() {
  // The Composer's files are this user's; the screenshot command keeps its own in a scratch folder.
  // Demo mode has a Composer of its own beside them, never the user's.
  std::filesystem::path folder = ComposerStorage::defaultFolder().value_or(std::filesystem::path());
  if (settings_.screenshots || settings_.demo || folder.empty()) {
    if (const auto scratch = paths::privateDirectory()) {
      folder = *scratch / (settings_.demo && !settings_.screenshots ? "composer-demo" : "composer-screens");
    }
  }
  composer_ = std::make_unique<ComposerStore>(ComposerStorage(folder, settings_.clock));
  if (settings_.screenshots || settings_.demo) {
    fillComposerDemo(*composer_, settings_.clock ? settings_.clock->now() : Date::now());
    addDemoFlows(*composer_, settings_.clock ? settings_.clock->now() : Date::now(), settings_.screenshots);
  }
  ruleEditorEnvironment_ = std::make_unique<AppRuleEditorEnvironment>(
      AppRuleEditorEnvironment::Parts{&centres_->rules(), &model_->verdicts(), centres_->environment().programEntries});
  InspectorWindowModel::Parts parts;
  parts.composer = composer_.get();
  parts.defaults = settings_.defaults;
  parts.startViewing = [this] {
    centres_->inspectorStore().startViewing();
    centres_->inspectorAnalysis().beginViewing();
  };
  parts.stopViewing = [this] {
    centres_->inspectorStore().stopViewing();
    centres_->inspectorAnalysis().endViewing();
  };
  parts.requests = [this] {
    RequestsWorkspaceParts requests;
    requests.environment = mainWindowModel_->inspectorEnvironment();
    requests.analysis = &centres_->inspectorAnalysis();
    return requests;
  };
  parts.streams = [this] {
    return StreamsTabParts{&centres_->inspectorStore(),
                           [this] { return model_->verdicts().isInspectorActive(); },
                           {},
                           [this](QObject* context, std::function<void()> changed) {
                             QObject::connect(&centres_->rules(), &RulesClient::settingsChanged, context,
                                              std::move(changed));
                           }};
  };
  parts.rulesLink = centres_->inspectorRuleState();
  parts.mainThread = settings_.mainThread;
  parts.pause = [this] {
    InspectorPauseParts pause;
    pause.settings = &centres_->rules().filterSettings();
    pause.clock = settings_.clock;
    pause.mainThread = settings_.mainThread;
    pause.latestApp = [this](const AppMatcher& matcher) { return model_->verdicts().latestEvent(matcher); };
    pause.programEntries = programEntries_;
    pause.chooseFile = chooseFileWithDialog;
    pause.editorEnvironment = ruleEditorEnvironment_.get();
    return pause;
  };
  // While either window is on screen the application is windowed; with both gone it lives on in
  // the tray (or, without one, quits: Qt counts both windows for the last-window rule).
  parts.visibilityChanged = [this](bool visible) {
    model_->inspectorWindowVisible = visible;
    const ApplicationPresencePtr& presence = centres_->environment().presence;
    if (!presence) return;
    if (visible) {
      presence->setActivationPolicy(ApplicationPresence::Policy::regular);
      presence->activate();
    } else if (!model_->mainWindowVisible) {
      presence->setActivationPolicy(ApplicationPresence::Policy::accessory);
    }
  };
  inspectorWindowModel_ = std::make_unique<InspectorWindowModel>(std::move(parts));
  InspectorAnalysis& analysis = centres_->inspectorAnalysis();
  InspectorAgentsTabModel* agents = inspectorWindowModel_->agentsTab();
  // A burst of readings is read and cut into sessions once, on the next turn of the event loop.
  agents->setCallSource([&analysis] {
    std::vector<AgentCall> calls;
    calls.reserve(analysis.calls().size());
    for (const auto& [id, call] : analysis.calls()) calls.push_back(call);
    return calls;
  });
  connect(&analysis, &InspectorAnalysis::callsChanged, agents, &InspectorAgentsTabModel::callsArrived);
  // The session list's summary follows the month's cost and limit; its editor sets the limit.
  agents->setClock([clock = settings_.clock] { return clock->now(); });
  const auto showMonth = [agents, &analysis] { agents->setMonth(analysis.monthCost(), analysis.monthlyLimit()); };
  connect(&analysis, &InspectorAnalysis::monthCostChanged, agents, showMonth);
  connect(&analysis, &InspectorAnalysis::monthlyLimitChanged, agents, showMonth);
  connect(agents, &InspectorAgentsTabModel::monthlyLimitRequested, &analysis, &InspectorAnalysis::setMonthlyLimit);
  showMonth();
  agents->setTraffic(
      {[this] { return centres_->connectionLog().events(); }, [this] { return centres_->inspectorStore().rows(); }});
  // The panel's domains read the whole connection log and the Inspector's rows: worked out again
  // only while the Agents tab is on screen, and once when it comes back, not at every flow.
  const auto refreshShownTraffic = [this, agents] {
    if (inspectorWindowModel_->isVisible() && inspectorWindowModel_->selectedTab() == InspectorTab::agents) {
      agents->refreshTraffic();
    }
  };
  connect(&centres_->connectionLog(), &ConnectionLog::eventsChanged, agents, refreshShownTraffic);
  connect(inspectorWindowModel_.get(), &InspectorWindowModel::visibleChanged, agents, refreshShownTraffic);
  connect(inspectorWindowModel_.get(), &InspectorWindowModel::selectedTabChanged, agents, refreshShownTraffic);
  agents->callsArrived();
  agents->flush();
  // The prices: checked daily while the Inspector module is enabled; demo mode and the screenshots
  // ask no server.
  agents::AgentPriceUpdater::Parts prices;
  prices.settings = agents::AgentPriceUpdaterSettings::installed();
  if (app_->isDemo() || settings_.screenshots) prices.settings.publicKey.reset();
  prices.defaults = settings_.defaults;
  prices.clock = settings_.clock;
  prices.mainThread = settings_.mainThread;
  agentPrices_ = std::make_unique<agents::AgentPriceUpdater>(std::move(prices));
  agents->setPrices(agentPrices_->current());
  // The month's cost counts by the same list and matching as the tab shows.
  centres_->inspectorAnalysis().setPrices(
      [prices = agentPrices_.get()](std::string_view name) { return prices->current().list.analysisPrice(name); });
  connect(agentPrices_.get(), &agents::AgentPriceUpdater::currentChanged, agents,
          [this, agents] { agents->setPrices(agentPrices_->current()); });
  AgentPriceCheckSwitch& pricesSwitch = centres_->modules().agentPrices();
  const auto follow = [this, &pricesSwitch] { agentPrices_->setActive(pricesSwitch.isActive()); };
  connect(&pricesSwitch, &AgentPriceCheckSwitch::activeChanged, agentPrices_.get(), follow);
  follow();
  inspectorPresenter_ = std::make_unique<InspectorWindowPresenter>(*engine_, *inspectorWindowModel_);
  connect(model_, &AppModel::inspectorWindowRequested, inspectorPresenter_.get(),
          [this] { (void)inspectorPresenter_->open(); });
}

void Application::makePromptPresenter() {
  // The floating prompt follows the queue, the log, the filter's re-ask interval and the mode.
  PromptPanelModel::Inputs panel{&centres_->prompts(),
                                 &centres_->connectionLog(),
                                 centres_->environment().clock,
                                 [this] { return centres_->rules().settings().reAskInterval; },
                                 [this] { return app_->interface().mode() != UIMode::geek; },
                                 programEntries_};
  PromptPresenter::Environment environment;
  environment.engine = engine_.get();
  environment.mainThread = settings_.mainThread;
  environment.trayIcons = [this] {
    std::vector<QRectF> icons;
    if (const std::optional<QRect> icon = trayItem_->trayGeometry()) icons.emplace_back(*icon);
    return icons;
  };
  environment.reduceMotion = [this] { return appearance_->reduceMotion(); };
  promptPresenter_ = std::make_unique<PromptPresenter>(panel, std::move(environment));
  PromptPanelModel* prompt = &promptPresenter_->panelModel();
  connect(&centres_->rules(), &RulesClient::settingsChanged, prompt, &PromptPanelModel::refresh);
  connect(&app_->interface(), &InterfaceSettings::modeChanged, prompt, &PromptPanelModel::refresh);
}

void Application::makeUpdates() {
  ApplicationUpdates::Settings updates;
  updates.demo = app_->isDemo();
  updates.model = model_;
  updates.interface = &app_->interface();
  updates.engine = engine_.get();
  updates.updater = settings_.updater;
  // The filter comes in the same package as the application, at the same version.
  updates.filterVersionInBundle = runVersion();
  // The update is in place: the main window opens again after the relaunch when it is open now,
  // and the installed program starts once this one has let go of the one-instance lock.
  updates.relaunch = [this] {
    if (const UserDefaultsPtr& defaults = settings_.defaults) {
      if (model_->mainWindowVisible) {
        (void)defaults->setBool(CorvaneApp::reopenMainWindowKey, true);
      } else {
        (void)defaults->remove(CorvaneApp::reopenMainWindowKey);
      }
    }
    programAfterExit_ = installedProgram();
    Q_EMIT quitRequested();
  };
  updates_ = std::make_unique<ApplicationUpdates>(std::move(updates));
  updates_->attachRootLink(trayModel_->rootLink());
  mainWindowModel_->setUpdates(updates_->pane());
}

Application::~Application() {
  promptPresenter_.reset();
  if (mainWindowModel_) mainWindowModel_->setUpdates(nullptr);
  updates_.reset();
  centres_->crashGuard().alerts.reset();
  alerts_.reset();
  trayItem_.reset();
  trayModel_.reset();
  inspectorPresenter_.reset();
  inspectorWindowModel_.reset();
  centres_->inspectorAnalysis().setPrices({});
  mainWindow_.reset();
  mainWindowModel_.reset();
  engine_.reset();
}

void Application::showMainWindow() {
  QQuickWindow* window = mainWindow();
  if (!window) return;
  if (window->visibility() == QWindow::Minimized) window->showNormal();
  window->show();
  // The offscreen platform has no stacking order (and says so for every raise).
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) window->raise();
  window->requestActivate();
}

void Application::launchedAgain(const QString& activationToken) {
  if (!activationToken.isEmpty()) qputenv("XDG_ACTIVATION_TOKEN", activationToken.toLatin1());
  QQuickWindow* window = mainWindow();
  const bool visible = window && window->isVisible() && window->visibility() != QWindow::Minimized;
  lifecycle_->launchedAgain(visible);
  if (visible) showMainWindow();
}

void Application::registerScreens(ScreenRegistry& registry) {
  // Each area stages its own screens; the application lends them its main window. Pictures of the
  // settled views: no plate caught sliding.
  const auto showWindow = [this] {
    showMainWindow();
    return mainWindow();
  };
  const auto hideWindow = [this] {
    if (mainWindow()) mainWindow()->hide();
  };
  // A section's lists are made afresh: the mode is set away and back.
  const auto showSection = [this](AppSection section, bool geek) {
    app_->interface().setMode(geek ? UIMode::simple : UIMode::geek);
    app_->interface().setMode(geek ? UIMode::geek : UIMode::simple);
    model_->navigation().setSelectedSection(section);
  };
  const MainWindowScreenStage windowScreens{model_,     &app_->interface(), showWindow,
                                            hideWindow, onboarding_.get(),  mainWindowModel_->settings()};
  const NoticeScreenStage notices{&centres_->crashGuard(), &screenAlerts_};
  const RulesScreenStage rules{&centres_->rules().rulesState(),
                               &centres_->rules().filterSettings(),
                               centres_->environment().clock,
                               [this, showSection](bool geek) {
                                 showSection(AppSection::rules, geek);
                                 return mainWindowModel_->rules();
                               },
                               showWindow,
                               hideWindow};
  const ConnectionsScreenStage connections{&centres_->connectionLog(),
                                           [this, showSection](bool geek) {
                                             showSection(AppSection::connections, geek);
                                             return mainWindowModel_->connections();
                                           },
                                           showWindow, hideWindow};
  const AppsScreenStage apps{&centres_->connectionLog(),
                             &centres_->rules().rulesState(),
                             centres_->environment().clock,
                             [this, showSection](bool geek) {
                               showSection(AppSection::apps, geek);
                               return mainWindowModel_->apps();
                             },
                             showWindow,
                             hideWindow};

  const ModulesScreenStage modules{
      &centres_->modules(),
      &centres_->sceneProfiles(),
      &centres_->managed(),
      &centres_->rules().filterSettings(),
      mainWindowModel_->modulesCatalog(),
      mainWindowModel_->sceneProfiles(),
      [this] {
        app_->interface().setMode(UIMode::geek);
        // What an organisation forces heads the General pane; the
        // catalogue is the Modules pane.
        model_->navigation().setSettingsPane(
            summaryRows(centres_->managed().settings()).empty() ? SettingsPane::modules : SettingsPane::general);
        model_->navigation().setSelectedSection(AppSection::settings);
      },
      [this] {
        app_->interface().setMode(UIMode::geek);
        model_->navigation().setSelectedSection(AppSection::sceneProfiles);
      },
      showWindow,
      hideWindow,
      [this] {
        const FilterSettings held = centres_->rules().settings();
        centres_->rules().receiveSettings(held);
      }};

  registerInspectorWindowScreens(registry,
                                 {inspectorWindowModel_.get(), composer_.get(), &centres_->inspectorAnalysis(),
                                  &centres_->rules().filterSettings(), settings_.clock,
                                  [this]() -> QQuickWindow* {
                                    if (!inspectorPresenter_->open()) return nullptr;
                                    for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
                                    return inspectorWindow();
                                  },
                                  [this] { return inspectorWindow(); },
                                  [this](bool geek) {
                                    app_->interface().setMode(geek ? UIMode::geek : UIMode::simple);
                                    trayItem_->showPanel();
                                    for (int pass = 0; pass < 4; ++pass) {
                                      QCoreApplication::sendPostedEvents();
                                      QCoreApplication::processEvents();
                                      if (QQuickWindow* window = trayItem_->panel()) (void)window->grabWindow();
                                    }
                                    return trayItem_->panel();
                                  },
                                  [this] {
                                    trayItem_->hidePanel();
                                    app_->interface().setMode(UIMode::simple);
                                  }});
  registerPromptScreens(registry, programEntries_);
  registerAppDossierScreens(registry);
  registerTrafficScreens(registry);
  registerWidgetScreens(registry);
  registerTimingWaterfallScreens(registry);
  registerRawCaptureDetailScreens(registry);
  registerInspectorPauseScreens(registry, programEntries_);
  registerSessionPanesScreens(registry);
  registerComposerEditorScreens(registry);
  registerComposerPanesScreens(registry, settings_.clock);
  registerCodeCompareScreens(registry, settings_.clock);
  registerComposerSheetsScreens(registry, settings_.clock);
  registerSessionDetailScreens(registry, settings_.mainThread);
  registerInspectorRuleEditorScreens(registry);
  registerRequestsScreens(registry, settings_.mainThread, settings_.clock);
  registerStreamsScreens(registry);
  registerOnboardingScreens(registry);
  registerUpdatesScreens(registry);
  for (const bool dark : {false, true}) {
    registerMainWindowScreens(registry, windowScreens, dark);
    registerSettingsScreens(registry, windowScreens, dark);
    registerNoticeScreens(registry, notices, dark);
    registerRulesScreens(registry, rules, dark);
    registerConnectionsScreens(registry, connections, dark);
    registerDataBudgetScreens(registry, {model_, &app_->interface(), mainWindowModel_.get(), showWindow, hideWindow},
                              dark);
    registerAppsScreens(registry, apps, dark);
    registerBlocklistScreens(registry, dark);
    registerDNSScreens(registry, dark);
    registerNetworkScreens(registry, dark);
    registerDeviceScreens(registry, dark);
    registerInboundScreens(
        registry, {&centres_->modules(), mainWindowModel_->inbound(), mainWindowModel_->inboundDetail()}, dark);
    registerModulesScreens(registry, modules, dark);
    registerProcessGuardScreens(registry,
                                {&centres_->modules(), mainWindowModel_->processGuard(),
                                 mainWindowModel_->modulesCatalog()->processGuardPanel()},
                                dark);
    registerInspectorScreens(
        registry,
        {mainWindowModel_->inspectorEnvironment(), [this] { fillConnectionLogForScreens(centres_->connectionLog()); }},
        dark);
    registerOverviewScreens(
        registry,
        {mainWindowModel_->overviewEnvironment(), [this] { fillConnectionLogForScreens(centres_->connectionLog()); }},
        dark);
    registerMapScreens(
        registry,
        {mainWindowModel_->mapEnvironment(), [this] { fillConnectionLogForScreens(centres_->connectionLog()); }}, dark);
    registerTrayScreens(registry,
                        {&trayItem(), &trayModel(), &app_->interface(), model_, showWindow, hideWindow,
                         [this] { return mainWindow(); }},
                        dark);
  }
}

}  // namespace corvane::program
