#include "Application.hpp"

#include <QGuiApplication>
#include <QQuickWindow>
#include <cstdio>
#include <random>

#include "corvane/app/filtercontrol/DemoCatalogue.hpp"
#include "corvane/app/filtercontrol/InstallMover.hpp"
#include "corvane/app/kit/KitEngine.hpp"
#include "corvane/app/prompts/PromptScreens.hpp"
#include "corvane/app/shell/MenuCommands.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/linux/DebianPackageRemoval.hpp"
#include "corvane/platform/PrivilegedCommand.hpp"
#include "corvane/platform/linux/XdgAutostartLoginItem.hpp"
#include "corvane/platform/linux/ProcCodeIdentitySource.hpp"

#include <unistd.h>

namespace corvane::program {

namespace {

// The rules the Rules screens show: the demo user's, and as many again of the kind a user who has
// answered prompts for a few weeks holds, with soon, later and past expiries and disabled ones.
std::vector<Rule> screenshotRules(Date now) {
  std::vector<Rule> rules = demoSeedRules(now);
  struct Row {
    AppMatcher app;
    std::optional<HostMatcher> host;
    std::optional<std::uint16_t> port;
    std::optional<TransportProtocol> transport;
    Verdict action;
    double age;
    std::optional<double> expiresIn;
    bool enabled;
  };
  const std::vector<Row> rows = {
      {AppMatcher::signedBy("com.spotify.client", "2FNC3A47ZF"), {}, {}, {}, Verdict::allow, 40 * 86400, {}, true},
      {AppMatcher::signedBy("com.spotify.client", "2FNC3A47ZF"), HostMatcher::suffix("doubleclick.net"), {}, {},
       Verdict::deny, 39 * 86400, {}, true},
      {AppMatcher::signedBy("us.zoom.xos", "BJ4HAAB9B3"), {}, {}, TransportProtocol::udp, Verdict::allow, 35 * 86400, {}, true},
      {AppMatcher::signedBy("us.zoom.xos", "BJ4HAAB9B3"), HostMatcher::suffix("zoom.us"), 443, TransportProtocol::tcp,
       Verdict::allow, 35 * 86400, {}, true},
      {AppMatcher::signedBy("com.tinyspeck.slackmacgap", "BQR82RBBHL"), HostMatcher::suffix("slack.com"), 443, {},
       Verdict::allow, 30 * 86400, {}, true},
      {AppMatcher::signedBy("com.tinyspeck.slackmacgap", "BQR82RBBHL"), HostMatcher::exact("slack-imgs.com"), {}, {},
       Verdict::ask, 29 * 86400, {}, true},
      {AppMatcher::signedBy("org.mozilla.firefox", "43AQ936H96"), HostMatcher::exact("incoming.telemetry.mozilla.org"),
       {}, {}, Verdict::deny, 26 * 86400, {}, true},
      {AppMatcher::signedBy("org.mozilla.firefox", "43AQ936H96"), {}, {}, {}, Verdict::allow, 26 * 86400, {}, true},
      {AppMatcher::signedBy("com.docker.docker", "9BNSXJN65R"), HostMatcher::cidr("192.168.65.0", 24), {}, {},
       Verdict::allow, 21 * 86400, {}, true},
      {AppMatcher::signedBy("com.docker.docker", "9BNSXJN65R"), HostMatcher::suffix("docker.io"), 443, TransportProtocol::tcp,
       Verdict::allow, 21 * 86400, {}, true},
      {AppMatcher::signedPrefix("com.adobe."), HostMatcher::suffix("adobe.io"), {}, {}, Verdict::deny, 18 * 86400, {}, true},
      {AppMatcher::signedPrefix("com.adobe."), HostMatcher::exact("ims-na1.adobelogin.com"), 443, {}, Verdict::allow,
       18 * 86400, {}, true},
      {AppMatcher::path("/opt/homebrew/bin/wget"), {}, {}, {}, Verdict::allow, 15 * 86400, 5 * 86400, true},
      {AppMatcher::path("/opt/homebrew/bin/node"), HostMatcher::exact("registry.npmjs.org"), 443, TransportProtocol::tcp,
       Verdict::allow, 12 * 86400, {}, true},
      {AppMatcher::path("/usr/local/bin/ollama"), HostMatcher::address("127.0.0.1"), 11434, TransportProtocol::tcp,
       Verdict::allow, 11 * 86400, {}, true},
      {AppMatcher::signedBy("com.microsoft.teams2", "UBF8T346G9"), {}, {}, {}, Verdict::deny, 10 * 86400, {}, false},
      {AppMatcher::signedBy("com.valvesoftware.steam", "MXGJJ98X76"), {}, {}, {}, Verdict::allow, 9 * 86400, 3 * 3600, true},
      {AppMatcher::signedBy("com.valvesoftware.steam", "MXGJJ98X76"), HostMatcher::suffix("steamcontent.com"), {},
       TransportProtocol::tcp, Verdict::allow, 9 * 86400, {}, true},
      {AppMatcher::signedBy("com.dropbox.client", "G7HH3F8CAK"), HostMatcher::suffix("dropbox.com"), {}, {},
       Verdict::allow, 8 * 86400, -3600, true},
      {AppMatcher::signedBy("com.apple.Safari"), HostMatcher::suffix("ads.example-tracker.com"), {}, {}, Verdict::deny,
       6 * 86400, {}, true},
      {AppMatcher::signedBy("com.apple.Safari"), HostMatcher::address("203.0.113.50"), 8443, {}, Verdict::ask, 5 * 86400,
       14 * 86400, true},
      {AppMatcher::any(), HostMatcher::suffix("telemetry.example.net"), {}, {}, Verdict::deny, 4 * 86400, {}, true},
      {AppMatcher::any(), {}, 25, TransportProtocol::tcp, Verdict::deny, 3 * 86400, {}, true},
      {AppMatcher::signedBy("com.openai.chat", "2DC432GLL2"), HostMatcher::suffix("openai.com"), 443, {}, Verdict::allow,
       2 * 86400, {}, true},
      {AppMatcher::signedBy("com.signal.desktop", "U68MSDN6DR"), {}, {}, {}, Verdict::allow, 86400, {}, true},
      {AppMatcher::signedBy("com.obsproject.obs-studio", "2MMRE5MTB8"), {}, {}, {}, Verdict::deny, 3600, {}, true},
  };
  for (const Row& row : rows) {
    Rule rule;
    rule.id = Uuid::random();
    rule.app = row.app;
    rule.host = row.host;
    rule.port = row.port;
    rule.transport = row.transport;
    rule.action = row.action;
    rule.createdAt = now - row.age;
    if (row.expiresIn) rule.expiresAt = now + *row.expiresIn;
    rule.enabled = row.enabled;
    rules.push_back(std::move(rule));
  }
  return rules;
}

}  // namespace

Application::Application(Settings settings, QObject* parent) : QObject(parent), settings_(std::move(settings)) {
  std::mt19937_64 seeds(settings_.seed);

  // The delegate answers every quit first, before the crash guard's termination handling (both
  // run at aboutToQuit, in the order they were connected).
  const auto quitRecord = std::make_shared<QuitRecord>();
  CodeIdentitySourcePtr identities = settings_.identities;
  if (!identities) identities = std::make_shared<ProcCodeIdentitySource>(ProcCodeIdentitySource::Settings::fromEnvironment());
  delegate_ = std::make_unique<CorvaneAppDelegate>(quitRecord, std::move(identities), ::getpid());
  if (QCoreApplication* application = QCoreApplication::instance()) {
    connect(application, &QCoreApplication::aboutToQuit, this,
            [this] { delegate_->applicationShouldTerminate(quitSignal_); });
  }

  // The application's start-up, live on the filter link or in demo mode, and the consoles writing
  // its lines. The program's --demo and CorvaneDemo=1 stand for the launch argument.
  CorvaneApp::Environment environment;
  environment.model.mainThread = settings_.mainThread;
  environment.model.clock = settings_.clock;
  environment.model.defaults = settings_.defaults;
  environment.model.demoSeed = seeds();
  environment.model.shortVersion = CORVANE_SHORT_VERSION;
  environment.model.quitRecord = quitRecord;
  environment.arguments = {settings_.executable};
  if (settings_.demo) environment.arguments.emplace_back(CorvaneApp::demoArgument);
  environment.bundlePath = InstallMover::bundlePath(settings_.executable);
  // The login item starts this very program at login.
  environment.model.loginItems = std::make_shared<XdgAutostartLoginItem>(settings_.executable);
  environment.model.applicationRemoval = std::make_shared<DebianPackageRemoval>(settings_.mainThread);
  environment.model.privilegedCommands = std::make_shared<PkexecPrivilegedCommand>();
  app_ = std::make_unique<CorvaneApp>(std::move(environment));
  model_ = &app_->model();
  const bool demo = app_->isDemo();
  console_ = std::make_unique<DemoConsole>(&model_->connectionLog(), &model_->prompts(), &model_->rules(),
                                           settings_.mainThread, std::mt19937_64(seeds()), settings_.writeLine,
                                           demo ? DemoConsole::Answering::demoUser : DemoConsole::Answering::nobody);
  if (XPCClient* client = model_->client()) {
    link_ = std::make_unique<FilterLinkConsole>(client, FilterLinkConsole::socketsOf(*client), settings_.mainThread,
                                                settings_.writeLine);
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

  onboarding_ = std::make_unique<OnboardingCoordinator>();
  palette_ = std::make_unique<ShellPalette>(appearance_->dark());
  connect(appearance_.get(), &Appearance::darkChanged, palette_.get(),
          [this] { palette_->setDark(appearance_->dark()); });
  mainWindowModel_ = std::make_unique<MainWindowModel>(model_, &app_->interface(), onboarding_.get(), palette_.get());
  mainWindow_ = std::make_unique<QmlView>(*engine_);
  if (!mainWindow_->loadType(QStringLiteral("Corvane.Program"), QStringLiteral("MainWindowShell"),
                             {{QStringLiteral("model"), QVariant::fromValue<QObject*>(mainWindowModel_.get())}})) {
    std::fprintf(stderr, "Corvane: the main window did not load: %s\n", qPrintable(mainWindow_->errorText()));
  }
  menuBar_ = std::make_unique<MenuBarExtra>(*engine_, *appearance_);
  connect(menuBar_.get(), &MenuBarExtra::openMainWindowRequested, this, &Application::showMainWindow);
  connect(delegate_.get(), &CorvaneAppDelegate::openMainWindowPosted, menuBar_.get(), &MenuBarExtra::openMainWindow);
  connect(model_, &AppModel::settingsWindowRequested, this, &Application::showMainWindow);
  connect(menuBar_.get(), &MenuBarExtra::quitRequested, this, &Application::quitRequested);
  // The uninstaller's last step is the application's own quit.
  connect(model_, &AppModel::terminationRequested, this, &Application::quitRequested);
  // The tray's symbol and its panel's content follow the protection status.
  menuBarModel_ = std::make_unique<MenuBarViewModel>(model_);
  menuBar_->setContent({QStringLiteral("Corvane.Shell"), QStringLiteral("MenuBarView"),
                        {{QStringLiteral("model"), QVariant::fromValue<QObject*>(menuBarModel_.get())},
                         {QStringLiteral("colors"), QVariant::fromValue<QObject*>(palette_.get())}}});
  menuBar_->setSymbol(menuBarModel_->symbol());
  connect(menuBarModel_.get(), &MenuBarViewModel::openMainWindowRequested, menuBar_.get(), &MenuBarExtra::openMainWindow);
  connect(menuBarModel_.get(), &MenuBarViewModel::quitRequested, menuBar_.get(), &MenuBarExtra::quit);
  connect(menuBarModel_.get(), &MenuBarViewModel::changed, this,
          [this] { menuBar_->setSymbol(menuBarModel_->symbol()); });

  makePromptPresenter();

  // The crash guard's alerts and what the desktop does with a report.
  alerts_ = std::make_shared<NoticeAlertPresenter>(*engine_, *palette_);
  desktop_ = std::make_shared<DesktopReportActions>();
  connect(&desktop_->systemSettings(), &SystemSettings::ownSettingsRequested, this, [this] {
    model_->setSelectedSection(AppSection::settings);
    showMainWindow();
  });
  model_->crashGuard().alerts = alerts_;
  model_->crashGuard().desktop = desktop_;

  if (settings_.screenshots) return;
  // With a tray icon the application lives on in it when its windows close; without one the main
  // window is its way in, so it is shown at launch and closing it quits.
  const bool tray = menuBar_->trayAvailable();
  QGuiApplication::setQuitOnLastWindowClosed(!tray);
  const bool onboarded = settings_.defaults && settings_.defaults->boolValue(OnboardingCoordinator::completedKey).value_or(false);
  if (!tray || mainWindowShownAtLaunch(demo, app_->reopenAfterUpdate(), onboarded)) showMainWindow();
}

void Application::makePromptPresenter() {
  // The floating prompt follows the queue, the log, the filter's re-ask interval and the mode.
  PromptPanelModel::Inputs panel{&model_->prompts(), &model_->connectionLog(), model_->environment().clock,
                                 [this] { return model_->rules().settings().reAskInterval; },
                                 [this] { return app_->interface().mode() != UIMode::geek; }};
  PromptPresenter::Environment environment;
  environment.engine = engine_.get();
  environment.mainThread = settings_.mainThread;
  environment.trayIcons = [this] {
    std::vector<QRectF> icons;
    if (const std::optional<QRect> icon = menuBar_->trayGeometry()) icons.emplace_back(*icon);
    return icons;
  };
  environment.reduceMotion = [this] { return appearance_->reduceMotion(); };
  promptPresenter_ = std::make_unique<PromptPresenter>(panel, std::move(environment));
  PromptPanelModel* prompt = &promptPresenter_->panelModel();
  connect(&model_->rules(), &RulesClient::settingsChanged, prompt, &PromptPanelModel::refresh);
  connect(&app_->interface(), &InterfaceSettings::modeChanged, prompt, &PromptPanelModel::refresh);
}

Application::~Application() {
  promptPresenter_.reset();
  model_->crashGuard().alerts.reset();
  alerts_.reset();
  menuBar_.reset();
  menuBarModel_.reset();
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

void Application::reopen() {
  QQuickWindow* window = mainWindow();
  const bool visible = window && window->isVisible() && window->visibility() != QWindow::Minimized;
  if (delegate_->applicationShouldHandleReopen(visible) && visible) showMainWindow();
}

void Application::fillConnectionLog() {
  // The demo's own hour of flows, repeated further back in time until the log is full.
  ConnectionLog& log = model_->connectionLog();
  const std::vector<FlowEvent> seen = log.events();
  if (seen.empty() || seen.size() >= log.capacity()) return;
  std::vector<FlowEvent> older;
  for (std::size_t i = 0; seen.size() + older.size() < log.capacity(); ++i) {
    FlowEvent copy = seen[i % seen.size()];
    copy.id = Uuid::random();
    copy.date = copy.date - 3600.0 * static_cast<double>(1 + i / seen.size());
    older.push_back(std::move(copy));
  }
  log.clear();
  for (auto event = older.rbegin(); event != older.rend(); ++event) log.append(*event);
  for (auto event = seen.rbegin(); event != seen.rend(); ++event) log.append(*event);
}

void Application::registerScreens(ScreenRegistry& registry) {
  registerPromptScreens(registry);
  // Pictures of the settled views: no plate caught sliding.
  for (const bool dark : {false, true}) {
    const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
    // The main window in every section each mode lists, the modules with a section switched on.
    for (const UIMode mode : allModes()) {
      const std::set<std::string> modules{"inboundFirewall", "dataBudget", "sceneProfiles",
                                          "processGuard",    "dnsControl", "inspector"};
      for (const AppSection section : visibleSections(mode, modules, true)) {
        const QString name = QStringLiteral("main-%1-%2-%3")
                                 .arg(QString::fromUtf8(rawValue(section).data()),
                                      QString::fromUtf8(rawValue(mode).data()), tone);
        registry.add({name, AppearanceValues{.dark = dark, .reduceMotion = true},
                      [this, mode, modules, section](ScreenStage&) {
                        model_->modules().setActivations({modules, modules});
                        app_->interface().setMode(mode);
                        model_->setSelectedSection(section);
                        showMainWindow();
                        return mainWindow();
                      },
                      [this] {
                        if (mainWindow()) mainWindow()->hide();
                      }});
      }
    }
    // The crash guard's alerts, one of each style and the report's.
    const std::pair<const char*, NoticeAlert> alerts[] = {
        {"notice-app-stopped-", CrashGuard::noticeAlert({CrashNotice::Kind::appStopped(true), Date{}})},
        {"notice-crash-loop-", CrashGuard::noticeAlert({{CrashNotice::Kind::Case::safeMode, false}, Date{}})},
        {"notice-upgrade-", CrashGuard::upgradeAlert(CrashResponse::block)},
        {"notice-report-saved-",
         model_->crashGuard().reportSavedAlert(CrashReport::fileName(*parseIso8601("2025-01-15T10:30:00Z")))},
        {"notice-inspector-proxy-",
         AppModel::inspectorProxyFailureAlert(
             "The Inspector could not be switched on because the filter refused its settings.")},
    };
    for (const auto& [prefix, alert] : alerts) {
      screenAlerts_.push_back(std::make_unique<NoticeAlertModel>(alert));
      NoticeAlertModel* alertModel = screenAlerts_.back().get();
      registry.add({QString::fromLatin1(prefix) + tone, AppearanceValues{.dark = dark, .reduceMotion = true},
                    [this, alertModel](ScreenStage& stage) -> QQuickWindow* {
                      return NoticeAlertPresenter::load(stage.view, *alertModel, *palette_) ? stage.view.window()
                                                                                            : nullptr;
                    }});
    }
    // The Rules section with a realistic set of rules: both modes, the editor and the precedence
    // pane, and the section while Travel Mode is on.
    struct RulesScreen {
      const char* name;
      UIMode mode;
      std::function<void(RulesViewModel&)> stage;
      bool travel = false;
    };
    const std::vector<RulesScreen> rulesScreens = {
        {"rules-simple", UIMode::simple, {}},
        {"rules-geek", UIMode::geek, {}},
        {"rules-editor", UIMode::geek,
         [](RulesViewModel& rules) {
           const auto& rows = rules.geekRules()->rows()->rows();
           if (!rows.empty()) rules.geekRules()->openEditor(rows[3 % rows.size()].value(QStringLiteral("key")).toString());
         }},
        {"rules-new", UIMode::geek, [](RulesViewModel& rules) { rules.geekRules()->startNewRule(); }},
        {"rules-precedence", UIMode::geek, [](RulesViewModel& rules) { rules.geekRules()->showPrecedence(); }},
        {"rules-simple-travel", UIMode::simple, {}, true},
    };
    for (const RulesScreen& screen : rulesScreens) {
      registry.add({QString::fromLatin1(screen.name) + QStringLiteral("-") + tone,
                    AppearanceValues{.dark = dark, .reduceMotion = true},
                    [this, screen](ScreenStage&) {
                      model_->rules().setRules(screenshotRules(model_->environment().clock->now()));
                      FilterSettings settings = model_->rules().settings();
                      settings.travelMode = screen.travel;
                      model_->rules().updateSettings(settings);
                      // A fresh list each time: the mode is set away and back.
                      app_->interface().setMode(screen.mode == UIMode::geek ? UIMode::simple : UIMode::geek);
                      app_->interface().setMode(screen.mode);
                      model_->setSelectedSection(AppSection::rules);
                      RulesViewModel& rules = *mainWindowModel_->rules();
                      if (rules.geekRules()) rules.geekRules()->flush();
                      if (rules.simpleRules()) rules.simpleRules()->flush();
                      if (screen.stage) screen.stage(rules);
                      showMainWindow();
                      return mainWindow();
                    },
                    [this] {
                      FilterSettings settings = model_->rules().settings();
                      settings.travelMode = false;
                      model_->rules().updateSettings(settings);
                      if (mainWindow()) mainWindow()->hide();
                    }});
    }
    // The Connections section with a full log of 500 flows in both modes, the inspector of one
    // flow and the quick decision sheet over it.
    struct ConnectionsScreen {
      const char* name;
      UIMode mode;
      int stage;  // 0 the list, 1 the inspector, 2 the quick decision sheet, 3 a program expanded
    };
    const std::vector<ConnectionsScreen> connectionsScreens = {
        {"connections-simple", UIMode::simple, 0},   {"connections-simple-expanded", UIMode::simple, 3},
        {"connections-geek", UIMode::geek, 0},       {"connections-inspector", UIMode::geek, 1},
        {"connections-quick-decision", UIMode::geek, 2},
    };
    for (const ConnectionsScreen& screen : connectionsScreens) {
      registry.add({QString::fromLatin1(screen.name) + QStringLiteral("-") + tone,
                    AppearanceValues{.dark = dark, .reduceMotion = true},
                    [this, screen](ScreenStage&) {
                      fillConnectionLog();
                      app_->interface().setMode(screen.mode == UIMode::geek ? UIMode::simple : UIMode::geek);
                      app_->interface().setMode(screen.mode);
                      model_->setSelectedSection(AppSection::connections);
                      ConnectionsViewModel& connections = *mainWindowModel_->connections();
                      if (GeekConnectionsModel* geek = connections.geekConnections()) {
                        geek->flush();
                        if (screen.stage >= 1 && geek->rowCount() > 2) {
                          geek->select(geek->data(geek->index(2), GeekConnectionsModel::RowIdRole).toString());
                          if (screen.stage == 2) geek->inspector()->startQuickDecision(static_cast<int>(Verdict::deny));
                        }
                      }
                      if (SimpleConnectionsModel* simple = connections.simpleConnections()) {
                        simple->flush();
                        if (screen.stage == 3 && simple->rowCount() > 0) {
                          simple->setExpanded(simple->data(simple->index(0), SimpleConnectionsModel::AppIdRole).toString(), true);
                        }
                      }
                      showMainWindow();
                      return mainWindow();
                    },
                    [this] {
                      if (mainWindow()) mainWindow()->hide();
                    }});
    }
    registry.add({QStringLiteral("menu-bar-panel-") + tone, AppearanceValues{.dark = dark, .reduceMotion = true},
                  [this](ScreenStage&) { return menuBar_->panel(); }, [this] { menuBar_->hidePanel(); }});
  }
}

}  // namespace corvane::program
