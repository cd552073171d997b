// The view models of the main window, the sidebar, the View menu and the tray over a started
// application: the mode switch redraws every mode-dependent text, the selection falls back to the
// overview, the sidebar's rows change in place, the status button opens the guide, and the View
// menu's commands select sections.

#include <QSignalSpy>
#include <cmath>

#include "ShellTestFixture.hpp"
#include "corvane/app/shell/MainWindowModel.hpp"
#include "corvane/app/shell/ShellComposition.hpp"
#include "corvane/app/shell/TrayViewModel.hpp"

namespace corvane {
namespace {

struct ShellViews : testing::ShellTest {
  ShellViews() : app(manualEnvironment(true)), model(app.model()) {
    scheduler->runPending();
    window = std::make_unique<MainWindowModel>(&model, mainWindowParts(model.centres()), &app.interface(), &onboarding);
  }
  QStringList sidebarTitles() const {
    QStringList titles;
    for (const SidebarRow& row : window->sidebar()->rows()) titles.push_back(QString::fromStdString(row.title));
    return titles;
  }
  QStringList menuTitles() const {
    QStringList titles;
    for (const QVariant& entry : window->viewMenu()->commands()) titles.push_back(entry.toMap()["title"].toString());
    return titles;
  }
  void enable(std::set<std::string> modules) {
    model.centres().modules().setActivations({modules, modules});
    window->sidebar()->flush();
  }

  CorvaneApp app;
  AppModel& model;
  OnboardingCoordinator onboarding;
  std::unique_ptr<MainWindowModel> window;
};

TEST_F(ShellViews, TheWindowsMenusNameEachKeyAndOfferQuit) {
  for (const QVariant& entry : window->viewMenu()->commands()) {
    const QVariantMap command = entry.toMap();
    EXPECT_EQ(command["menuText"].toString().toStdString(), menuText(command["title"].toString().toStdString()));
    EXPECT_TRUE(command["shortcut"].toString().startsWith("Ctrl+")) << command["title"].toString().toStdString();
  }
  EXPECT_EQ(window->quitTitle(), "Quit Corvane");
  EXPECT_EQ(window->quitShortcut(), "Ctrl+Q");
  int quits = 0;
  QObject::connect(window.get(), &MainWindowModel::quitRequested, [&] { ++quits; });
  window->quit();
  EXPECT_EQ(quits, 1);
}

TEST_F(ShellViews, TheModeSwitchRedrawsEveryModeDependentText) {
  EXPECT_EQ(sidebarTitles(), (QStringList{"Overview", "Connections", "Apps", "Rules", "Camera & Mic", "Settings"}));
  EXPECT_EQ(menuTitles(), sidebarTitles());
  model.navigation().setSelectedSection(AppSection::rules);
  int menuModeChanges = 0;
  QObject::connect(window->viewMenu(), &ViewMenuModel::modeIndexChanged, [&] { ++menuModeChanges; });

  window->sidebar()->modeSwitch()->choose(1);
  window->sidebar()->flush();
  const QStringList simple{"Overview", "Connections", "Apps", "Rules", "Camera & Mic", "Settings"};
  EXPECT_EQ(sidebarTitles(),
            (QStringList{"Overview", "Map", "Connections", "Apps", "Rules", "Camera & Mic", "Network", "Settings"}));
  EXPECT_EQ(menuTitles(),
            (QStringList{"Overview", "Map", "Connections", "Apps", "Rules", "Camera & Mic", "Network", "Settings"}));
  EXPECT_EQ(window->viewMenu()->modeIndex(), 1) << "the menu's picker shows Geek at once";
  EXPECT_EQ(menuModeChanges, 1);
  EXPECT_EQ(window->mode(), "geek");
  EXPECT_EQ(window->sidebar()->modeSwitch()->selectedIndex(), 1);
  EXPECT_EQ(defaults->stringValue("corvane.mode"), "geek");
  EXPECT_EQ(model.navigation().selectedSection(), AppSection::rules) << "still listed";

  window->viewMenu()->chooseMode(0);
  window->sidebar()->flush();
  EXPECT_EQ(sidebarTitles(), simple);
  EXPECT_EQ(window->sidebar()->modeSwitch()->selectedIndex(), 0) << "the menu's picker moves the switch";
}

TEST_F(ShellViews, AHiddenSelectionFallsBackToTheOverview) {
  app.interface().setMode(UIMode::geek);
  enable({"dnsControl", "dataBudget"});
  model.navigation().setSelectedSection(AppSection::map);
  app.interface().setMode(UIMode::simple);
  EXPECT_EQ(model.navigation().selectedSection(), AppSection::overview) << "Map is not listed in simple mode";

  app.interface().setMode(UIMode::geek);
  model.navigation().setSelectedSection(AppSection::connections);
  app.interface().setMode(UIMode::simple);
  EXPECT_EQ(model.navigation().selectedSection(), AppSection::connections);

  app.interface().setMode(UIMode::geek);
  model.navigation().setSelectedSection(AppSection::dns);
  enable({"dnsControl"});
  EXPECT_EQ(model.navigation().selectedSection(), AppSection::dns) << "turning off a module that is not selected";
  enable({});
  EXPECT_EQ(model.navigation().selectedSection(), AppSection::overview);
  EXPECT_EQ(window->windowTitle(), "Overview");
}

TEST_F(ShellViews, TheDataBudgetSectionFollowsMeasuringTheModuleAndTheMode) {
  DataBudgetCenter* center = model.centres().modules().dataBudget();
  ASSERT_NE(center, nullptr);
  ASSERT_NE(window->dataBudget(), nullptr);
  DataBudgetViewEnvironment& environment = *window->dataBudgetEnvironment();
  model.centres().modules().install(ModuleID::dataBudget);
  EXPECT_TRUE(center->active());
  model.centres().modules().setEnabled(ModuleID::dataBudget, false);
  EXPECT_FALSE(center->active());

  model.centres().rules().setMeasureTraffic(false);
  EXPECT_FALSE(window->dataBudget()->measuring());
  EXPECT_EQ(window->dataBudget()->list(), nullptr);
  window->dataBudget()->turnOnMeasuring();
  EXPECT_TRUE(model.centres().rules().settings().measureTraffic);
  EXPECT_TRUE(window->dataBudget()->measuring());
  EXPECT_NE(window->dataBudget()->list(), nullptr);

  app.interface().setMode(UIMode::geek);
  EXPECT_TRUE(environment.geek());
  enable({"dataBudget"});
  environment.openSection();
  EXPECT_EQ(model.navigation().selectedSection(), AppSection::dataBudget);
  EXPECT_EQ(window->sectionTitle(), "Data Budget");
}

TEST_F(ShellViews, SidebarRowsChangeInPlaceAndFollowTheModel) {
  app.interface().setMode(UIMode::geek);
  window->sidebar()->flush();
  int resets = 0;
  int inserted = 0;
  int removed = 0;
  SidebarModel* sidebar = window->sidebar();
  QObject::connect(sidebar, &QAbstractItemModel::modelReset, [&] { ++resets; });
  QObject::connect(sidebar, &QAbstractItemModel::rowsInserted,
                   [&](const QModelIndex&, int first, int last) { inserted += last - first + 1; });
  QObject::connect(sidebar, &QAbstractItemModel::rowsRemoved,
                   [&](const QModelIndex&, int first, int last) { removed += last - first + 1; });
  enable({"inboundFirewall", "dnsControl", "inspector"});
  EXPECT_EQ(inserted, 3);
  EXPECT_EQ(sidebar->rowCount(), 11);
  EXPECT_EQ(sidebar->data(sidebar->index(7), SidebarModel::titleRole).toString(), "Inbound");
  EXPECT_EQ(sidebar->data(sidebar->index(7), SidebarModel::groupRole).toString(), "modules");
  EXPECT_EQ(sidebar->groupHeader("modules"), "Modules");
  EXPECT_EQ(sidebar->groupHeader("first"), "");
  app.interface().setMode(UIMode::simple);
  sidebar->flush();
  EXPECT_EQ(removed, 5);
  EXPECT_EQ(resets, 0);

  // A prompt in the demo's queue shows as a pill; the row changes in place.
  const std::size_t pending = model.centres().prompts().pending().size();
  PromptRequest request;
  request.id = Uuid::random();
  model.centres().prompts().enqueue(request);
  sidebar->flush();
  EXPECT_EQ(sidebar->data(sidebar->index(0), SidebarModel::accessoryTextRole).toString(),
            QString::number(static_cast<qulonglong>(pending + 1)));

  sidebar->select("rules");
  EXPECT_EQ(model.navigation().selectedSection(), AppSection::rules);
  EXPECT_TRUE(sidebar->data(sidebar->index(3), SidebarModel::selectedRole).toBool());
  EXPECT_EQ(window->windowTitle(), "Rules");
}

TEST_F(ShellViews, TheStatusButtonOpensTheGuideOnceAndTheWindowShowsIt) {
  EXPECT_EQ(window->sidebar()->statusTitle(), "Protected");
  EXPECT_EQ(window->sidebar()->statusDetail(), "Filter connected") << "the demo filter is on";
  int changes = 0;
  QObject::connect(&onboarding, &OnboardingCoordinator::isPresentedChanged, [&] { ++changes; });
  window->sidebar()->openGuide();
  window->sidebar()->openGuide();
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(window->guidePresented());
  EXPECT_EQ(window->windowTitle(), "Corvane");
  onboarding.skip();
  EXPECT_EQ(window->windowTitle(), "Overview");

  model.protection().setProtection(false);
  scheduler->runPending();
  window->sidebar()->flush();
  EXPECT_EQ(window->sidebar()->statusTitle(), "Off");
  EXPECT_EQ(window->sidebar()->statusDetail(), "Filter not connected");
}

TEST_F(ShellViews, ViewMenuCommandsSelectSectionsAndAManagedModeDisablesThePicker) {
  int selections = 0;
  QObject::connect(&model.navigation(), &AppNavigation::selectedSectionChanged, [&] { ++selections; });
  window->viewMenu()->selectSection("apps");
  window->viewMenu()->selectSection("apps");
  EXPECT_EQ(model.navigation().selectedSection(), AppSection::apps);
  EXPECT_EQ(selections, 1);
  EXPECT_FALSE(model.mainWindowVisible) << "a command opens no window";

  // A forced mode is the mode at once; the picker cannot choose the other.
  ManagedSettings forced;
  forced.mode = "simple";
  model.centres().managed().apply(forced);
  EXPECT_FALSE(window->viewMenu()->modePickerEnabled());
  window->viewMenu()->chooseMode(1);
  EXPECT_EQ(app.interface().mode(), UIMode::simple) << "the disabled picker keeps the forced mode";
  window->sidebar()->flush();
  EXPECT_FALSE(window->sidebar()->modeSwitch()->enabled());
}

TEST_F(ShellViews, TheTraySymbolShowsAPendingPromptBeforeTheStatus) {
  TrayViewModel tray(&model, trayParts(model.centres()));
  model.protection().setProtection(false);
  scheduler->runPending();
  const std::vector<PromptRequest> pending = model.centres().prompts().pending();
  for (const PromptRequest& request : pending) model.centres().prompts().remove(request.id);
  EXPECT_EQ(tray.symbol(), "shield.slash");
  EXPECT_EQ(tray.statusTitle(), "Off");
  PromptRequest request;
  request.id = Uuid::random();
  model.centres().prompts().enqueue(request);
  EXPECT_EQ(tray.symbol(), "shield.lefthalf.filled.badge.checkmark");
}

TEST_F(ShellViews, TheTrayPanelsPulseCountsTheLastHalfHourAndTicksOnlyWhileSeen) {
  TrayViewModel tray(&model, trayParts(model.centres()));
  EXPECT_TRUE(tray.pulse().isEmpty()) << "nothing is computed while the panel is closed";
  const auto lastMinute = [&] { return std::floor(clock->now().unixTime() / 60) * 60; };
  // The deny count of the newest minute, the pulse's last sample.
  const auto newestDenied = [&] {
    const QVariantMap last = tray.pulse().back().toMap();
    EXPECT_EQ(last["verdict"].toInt(), static_cast<int>(Verdict::deny));
    EXPECT_EQ(last["start"].toDouble(), lastMinute());
    return last["count"].toLongLong();
  };
  const auto logDenied = [&] {
    FlowEvent event;
    event.id = Uuid::random();
    event.date = clock->now();
    event.verdict = Verdict::deny;
    model.centres().connectionLog().append(event);
  };

  QSignalSpy changed(&tray, &TrayViewModel::pulseChanged);
  tray.setPanelVisible(true);
  ASSERT_EQ(tray.pulse().size(), 3 * TrayViewModel::pulseMinutes);
  const qlonglong before = newestDenied();
  logDenied();
  EXPECT_EQ(newestDenied(), before + 1) << "a new flow shows at once while the panel is seen";

  // The ticks move the half hour on with the clock.
  const double seenMinute = lastMinute();
  scheduler->advance(std::chrono::seconds(60));
  EXPECT_EQ(tray.pulse().back().toMap()["start"].toDouble(), seenMinute + 60);
  EXPECT_GT(changed.count(), 1);

  // Closed, it stands still: neither the clock nor the log move it.
  tray.setPanelVisible(false);
  const QVariantList closed = tray.pulse();
  scheduler->advance(std::chrono::seconds(120));
  logDenied();
  EXPECT_EQ(tray.pulse(), closed);
}

TEST(MainWindowSectionView, EachSectionIsDrawnByItsOwnViewOrThePlaceholder) {
  using W = MainWindowModel;
  struct Case {
    AppSection section;
    W::SectionView withBudget;
    W::SectionView withoutBudget;
  };
  const Case cases[] = {
      {AppSection::overview, W::OverviewSection, W::OverviewSection},
      {AppSection::map, W::MapSection, W::MapSection},
      {AppSection::connections, W::ConnectionsSection, W::ConnectionsSection},
      {AppSection::apps, W::AppsSection, W::AppsSection},
      {AppSection::rules, W::RulesSection, W::RulesSection},
      {AppSection::devices, W::DevicesSection, W::DevicesSection},
      {AppSection::inbound, W::InboundSection, W::InboundSection},
      {AppSection::dataBudget, W::DataBudgetSection, W::PlaceholderSection},
      {AppSection::sceneProfiles, W::SceneProfilesSection, W::SceneProfilesSection},
      {AppSection::processGuard, W::ProcessGuardSection, W::ProcessGuardSection},
      {AppSection::dns, W::DNSSection, W::DNSSection},
      {AppSection::network, W::NetworkSection, W::NetworkSection},
      {AppSection::inspector, W::InspectorSection, W::InspectorSection},
      {AppSection::settings, W::SettingsSection, W::SettingsSection},
  };
  ASSERT_EQ(std::size(cases), allSections().size()) << "every section has a case";
  for (const Case& c : cases) {
    EXPECT_EQ(W::viewFor(c.section, true), c.withBudget) << rawValue(c.section);
    EXPECT_EQ(W::viewFor(c.section, false), c.withoutBudget) << rawValue(c.section);
  }
}

TEST_F(ShellViews, TheSectionViewFollowsTheSelectionAndTheProfilesPanelLeadsToItsSection) {
  QSignalSpy views(window.get(), &MainWindowModel::sectionViewChanged);
  model.navigation().setSelectedSection(AppSection::rules);
  EXPECT_EQ(window->sectionView(), MainWindowModel::RulesSection);
  EXPECT_EQ(views.count(), 1);
  model.navigation().setSelectedSection(AppSection::dataBudget);
  EXPECT_EQ(window->sectionView(),
            window->dataBudget() != nullptr ? MainWindowModel::DataBudgetSection : MainWindowModel::PlaceholderSection);

  window->openSceneProfiles();
  EXPECT_EQ(model.navigation().selectedSection(), AppSection::sceneProfiles);
  EXPECT_EQ(window->sectionView(), MainWindowModel::SceneProfilesSection);
  const qsizetype before = views.count();
  window->openSceneProfiles();
  EXPECT_EQ(views.count(), before) << "already shown: nothing changes";
}

TEST_F(ShellViews, GeekModeIsTheChosenInterfaceMode) {
  QSignalSpy modes(window.get(), &MainWindowModel::modeChanged);
  app.interface().setMode(UIMode::simple);
  EXPECT_FALSE(window->geekMode());
  app.interface().setMode(UIMode::geek);
  EXPECT_TRUE(window->geekMode());
  app.interface().setMode(UIMode::simple);
  EXPECT_FALSE(window->geekMode());
  EXPECT_GE(modes.count(), 2);
}

}  // namespace
}  // namespace corvane
