// The Modules pane, the Profiles section and the managed-settings section: their lines and
// states by table, their models against a real manager, and the views loaded offscreen.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QSignalSpy>

#include "../../filtercontrol/tests/RecordingRulesLink.hpp"
#include "TempFolder.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/blocklists/BlocklistDetailModel.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/kit/SymbolIcons.hpp"
#include "corvane/app/modules/ManagedSettingsSectionModel.hpp"
#include "corvane/app/modules/ModulePanelModels.hpp"
#include "corvane/app/modules/ModulesCatalogModel.hpp"
#include "corvane/app/modules/SceneProfilesSectionModel.hpp"
#include "corvane/platform/SystemResolverSource.hpp"
#include "corvane/platform/sim/FixedSystemResolverSource.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

using enum ModuleID;
using testing::ViewHarness;

TEST(ModuleStatusLines, ByModuleAndState) {
  const auto line = [](ModuleID id, auto&& set) {
    ModuleStatusInputs in;
    in.installed = true;
    in.enabled = true;
    set(in);
    return moduleStatusLine(ModuleManifest::manifest(id), in);
  };
  const auto nothing = [](ModuleStatusInputs&) {};
  struct Case {
    ModuleStatusLine got;
    ModuleStatusLine expected;
  };
  const Case cases[] = {
      {line(throttle, [](auto& in) { in.installed = false; }), {"Not installed", std::nullopt}},
      {line(throttle, [](auto& in) { in.enabled = false; }), {"Installed, off", std::nullopt}},
      {line(trackerBlocker, nothing), {"No blocklist yet", Tone::AmberMark}},
      {line(trackerBlocker, [](auto& in) { in.blocklistDomains = 1234567; }), {"1,234,567 domains", Tone::Accent}},
      {line(trackerBlocker, [](auto& in) { in.blocklistDomains = 0; }), {"No blocklist yet", Tone::AmberMark}},
      {line(trackerBlocker,
            [](auto& in) {
              in.blocklistDomains = 48213;
              in.blocklistUpdating = true;
            }),
       {"Updating lists", Tone::Accent}},
      {line(dnsControl, nothing), {"Helper: Not installed", Tone::AmberMark}},
      {line(dnsControl, [](auto& in) { in.dnsHelper = ModuleStatusInputs::Helper::requiresApproval; }),
       {"Helper: Waiting for approval", Tone::AmberMark}},
      {line(dnsControl, [](auto& in) { in.dnsHelper = ModuleStatusInputs::Helper::unavailable; }),
       {"Helper: Unavailable", Tone::AmberMark}},
      {line(dnsControl, [](auto& in) { in.dnsHelper = ModuleStatusInputs::Helper::enabled; }),
       {"Helper: Installed", Tone::Accent}},
      {line(throttle, nothing), {"Shaper not installed", Tone::AmberMark}},
      {line(throttle, [](auto& in) { in.shaperEnabled = true; }), {"No limits set", std::nullopt}},
      {line(throttle,
            [](auto& in) {
              in.shaperEnabled = true;
              in.throttleCap = "16 Mb/s";
              in.throttleLimits = 2;
            }),
       {"Cap 16 Mb/s, 2 app limits", Tone::Accent}},
      {line(throttle,
            [](auto& in) {
              in.shaperEnabled = true;
              in.throttleLimits = 1;
            }),
       {"1 app limit", Tone::Accent}},
      {line(inboundFirewall, nothing), {"0 ports blocked", Tone::Accent}},
      {line(inboundFirewall, [](auto& in) { in.inboundBlocks = 1; }), {"1 port blocked", Tone::Accent}},
      {line(vpnKillSwitch, [](auto& in) { in.killSwitchBlocking = true; }), {"Blocking, tunnel dropped", Tone::Red}},
      {line(vpnKillSwitch,
            [](auto& in) {
              in.killSwitchTunnelUp = true;
              in.killSwitchInterface = "wg0";
            }),
       {"Tunnel up via wg0", Tone::Accent}},
      {line(vpnKillSwitch, [](auto& in) { in.killSwitchTunnelUp = true; }), {"Tunnel up", Tone::Accent}},
      {line(vpnKillSwitch, nothing), {"Watching for tunnel", std::nullopt}},
      {line(dataBudget, [](auto& in) { in.measureTraffic = false; }),
       {"Needs Measure traffic volume", Tone::AmberMark}},
      {line(dataBudget,
            [](auto& in) {
              in.dataBudgetLine = ModuleStatusLine{"1 budget, 1 near", Tone::AmberMark};
            }),
       {"1 budget, 1 near", Tone::AmberMark}},
      {line(sceneProfiles, [](auto& in) { in.profileInEffect = "Work"; }), {"Work in effect", Tone::Accent}},
      {line(sceneProfiles, nothing), {"Custom setup", std::nullopt}},
      {line(terminalMonitor, [](auto& in) { in.cliLinked = true; }), {"corvanectl linked", Tone::Accent}},
      {line(inspector, [](auto& in) { in.inspectorOn = true; }), {"Inspector on, no apps picked", Tone::AmberMark}},
      {line(inspector, [](auto& in) { in.inspectorOn = true, in.inspectorApps = 2; }),
       {"Inspecting 2 apps", Tone::Accent}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.expected.text;
  EXPECT_EQ(installTitle(ModuleManifest::manifest(trackerBlocker)), "Download");
  EXPECT_EQ(installTitle(ModuleManifest::manifest(geoLocation)), "Download");
  EXPECT_EQ(installTitle(ModuleManifest::manifest(throttle)), "Install");
  for (ModuleID id : {processGuard, geoLocation}) {
    EXPECT_TRUE(pendingFeatureText(id));
  }
  EXPECT_FALSE(pendingFeatureText(wifiGuard)) << "the Wi-Fi guard is built: its panel says what it does";
  EXPECT_FALSE(pendingFeatureText(throttle)) << "throttling is built: its detail says what it does";
  EXPECT_FALSE(pendingFeatureText(vpnKillSwitch)) << "the kill switch is built: its panel says what it does";
  // No module that is on says it is still starting: nothing would ever finish the start.
  for (const ModuleManifest& m : ModuleManifest::all()) {
    if (m.id == processGuard) continue;  // its chain has a real starting step
    EXPECT_NE(line(m.id, nothing).text, "Starting") << m.name;
  }
  EXPECT_FALSE(pendingFeatureText(inboundFirewall));
}

TEST(ModuleStatusLines, EverySymbolTheViewsDrawHasAnIcon) {
  for (const ModuleManifest& m : ModuleManifest::all()) {
    EXPECT_TRUE(SymbolIcons::has(QString::fromStdString(m.symbol))) << m.symbol;
  }
  for (const SceneProfile& p : SceneProfile::defaults()) {
    EXPECT_TRUE(SymbolIcons::has(QString::fromStdString(p.symbol))) << p.symbol;
  }
  for (const char* name : {"slider.horizontal.3", "building.2", "star"}) EXPECT_TRUE(SymbolIcons::has(name)) << name;
  for (const auto& choice : profileSymbolChoices()) {
    EXPECT_TRUE(SymbolIcons::has(QString::fromUtf8(choice.symbol.data(), qsizetype(choice.symbol.size()))))
        << choice.symbol;
  }
}

class ModuleViews : public ::testing::Test {
 protected:
  ModuleViews() {
    rules.setLink(link);
    rules.receiveSettings(FilterSettings{});
  }
  ModuleManager::Parts parts() {
    ModuleManager::Parts parts{clock,
                               std::make_shared<SystemResolvers>(std::make_shared<FixedSystemResolverSource>()),
                               InboundBlockStore(folder / "inbound-blocks.json", clock),
                               ModuleActivationsStore(folder / "modules.json", clock),
                               nullptr,
                               {},
                               folder / "GeoIP",
                               false,
                               {}};
    // The Wi-Fi guard's network is the test's, never this computer's.
    parts.wifiMonitor = WifiGuardCenter::MonitorFactory{};
    return parts;
  }

  testing::TempFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{790'000'000});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  RulesClient rules{scheduler, clock, std::make_shared<UserDefaults>(folder / "defaults.json", clock)};
  std::shared_ptr<testing::RecordingRulesLink> link = std::make_shared<testing::RecordingRulesLink>();
  ModuleManager modules{&rules.filterSettings(), parts()};
  SceneProfilesManager profiles{&rules.filterSettings(), &modules,
                                SceneProfilesStore(folder / "scene-profiles.json", clock)};
};

TEST_F(ModuleViews, TheCatalogInstallsAsksBeforeRemovingAndAsksConsentForTheDNSHelper) {
  ModulesCatalogModel catalog(&modules, &rules.filterSettings(), &profiles);
  ASSERT_EQ(catalog.rows()->rowCount(), 12);
  EXPECT_EQ(catalog.rows()->rows()[0].control, "install");
  EXPECT_EQ(catalog.rows()->rows()[0].buttonTitle, "Download");
  QSignalSpy changedRows(catalog.rows(), &QAbstractItemModel::dataChanged);
  QSignalSpy reset(catalog.rows(), &QAbstractItemModel::modelReset);

  catalog.turnOn("inboundFirewall");
  EXPECT_TRUE(modules.isOn(inboundFirewall));
  EXPECT_EQ(catalog.rows()->rows()[1].control, "switch");
  EXPECT_EQ(catalog.rows()->rows()[1].status, "0 ports blocked");
  EXPECT_EQ(reset.count(), 0) << "rows change in place";
  EXPECT_GE(changedRows.count(), 1);

  catalog.select("inboundFirewall");
  catalog.askRemoval();
  EXPECT_TRUE(catalog.confirmingRemoval());
  EXPECT_EQ(catalog.confirmTitle(), "Remove Inbound Firewall?");
  catalog.cancelRemoval();
  EXPECT_TRUE(modules.isInstalled(inboundFirewall)) << "nothing removed without the confirmation";
  catalog.askRemoval();
  catalog.confirmRemoval();
  EXPECT_FALSE(modules.isInstalled(inboundFirewall));

  catalog.turnOn("dnsControl");
  EXPECT_TRUE(catalog.askingConsent());
  EXPECT_FALSE(modules.isInstalled(dnsControl)) << "consent first";
  catalog.confirmConsent();
  EXPECT_TRUE(modules.isOn(dnsControl));
  EXPECT_EQ(catalog.lastError(), "This copy of Corvane cannot use its DNS helper yet.");

  catalog.select("sceneProfiles");
  catalog.turnOn("sceneProfiles");
  EXPECT_EQ(catalog.detailStatus(), "Custom setup");
  profiles.apply(SceneProfile::defaults()[1].id);
  EXPECT_EQ(catalog.detailStatus(), "Work in effect");
}

// What the running program shows, read through the catalogue from the real centres: the
// blocklist's line and its page's header agree, a list downloading says so, and DNS follows its
// helper's registration as it changes.
TEST_F(ModuleViews, TheCatalogueReadsEachModulesLineFromTheCentreItsPageShows) {
  // The demo's helper, whose registration changes at once; configured before any view exists, as
  // the application does.
  DNSHelperClient::Setup demoHelper;
  demoHelper.isDemo = true;
  modules.dns().configure(
      {.isDemo = true, .helper = demoHelper, .hostsFile = folder / "hosts", .backupsFolder = folder / "backups"});
  ModulesCatalogModel catalog(&modules, &rules.filterSettings(), &profiles);
  BlocklistDetailModel detail(&modules.blocklist());
  modules.install(trackerBlocker);
  modules.install(dnsControl);
  catalog.select("trackerBlocker");
  EXPECT_EQ(catalog.detailStatus(), "No blocklist yet");
  EXPECT_EQ(detail.headerText(), "No blocklist yet");

  modules.blocklist().setMergedIndex(MergedBlocklistIndex{"/var/lib/corvane/group/blocklist.index", "00", 48213});
  EXPECT_EQ(catalog.detailStatus(), "48,213 domains");
  EXPECT_EQ(detail.headerText(), "48,213 domains blocked");

  catalog.select("dnsControl");
  EXPECT_EQ(catalog.detailStatus(), "Helper: Not installed");
  modules.dns().helper().registerHelper();
  EXPECT_EQ(catalog.detailStatus(), "Helper: Installed") << "the line follows the helper as it changes";
  const auto row = [&](ModuleID id) {
    for (const auto& r : catalog.rows()->rows()) {
      if (r.id == id) return r.status;
    }
    return QString();
  };
  EXPECT_EQ(row(dnsControl), "Helper: Installed");
  modules.install(throttle);
  EXPECT_EQ(row(throttle), "Shaper not installed");
}

TEST_F(ModuleViews, TheProfileTableIsKeyedByProfileAndConfirmsBeforeDeleting) {
  SceneProfilesSectionModel section(&profiles, &modules, &rules.filterSettings());
  ASSERT_EQ(section.rows()->rowCount(), 4);
  EXPECT_TRUE(section.nowCustom());
  EXPECT_EQ(section.nowTitle(), "Custom setup");
  EXPECT_EQ(section.columnTitles(),
            (QStringList{"Profile", "New connections", "Blocklist", "Inbound", "Data Budget", "Prompt"}));
  QSignalSpy removed(section.rows(), &QAbstractItemModel::rowsRemoved);
  QSignalSpy reset(section.rows(), &QAbstractItemModel::modelReset);

  const QString work = QString::fromStdString(SceneProfile::defaults()[1].id.text());
  section.apply(work);
  EXPECT_EQ(section.nowTitle(), "Work");
  EXPECT_TRUE(section.rows()->rows()[1].inEffect);
  EXPECT_TRUE(section.rows()->rows()[1].differing.isEmpty());
  EXPECT_EQ(section.rows()->rows()[0].differing, QStringList{"prompt"});

  section.toggleExpanded(work);
  EXPECT_TRUE(section.rows()->rows()[1].expanded);
  section.askDelete(work);
  EXPECT_EQ(section.confirmTitle(), "Delete \"Work\"?");
  EXPECT_EQ(profiles.profiles().size(), 4u);
  section.confirm();
  EXPECT_EQ(profiles.profiles().size(), 3u);
  EXPECT_EQ(removed.count(), 1);
  EXPECT_EQ(reset.count(), 0);
  EXPECT_TRUE(section.nowCustom());

  section.openSave();
  EXPECT_EQ(section.savePlaceholder(), "Profile 4");
  section.setSaveName("  ");
  section.save();
  EXPECT_EQ(profiles.profiles().back().name, "Profile 4");
  EXPECT_EQ(section.rows()->rowCount(), 4);
  EXPECT_EQ(quotedName("Say \"hi\""), "\"Say \\\"hi\\\"\"");
}

TEST_F(ModuleViews, EachModuleShowsItsOwnPanelAndControlByItsState) {
  using C = ModulesCatalogModel;
  using R = ModuleRowsModel;
  struct Case {
    ModuleID id;
    C::Panel notInstalled, on, off;
  };
  const Case cases[] = {
      {trackerBlocker, C::NoPanel, C::BlocklistPanel, C::BlocklistPanel},
      {inboundFirewall, C::NoPanel, C::InboundPanel, C::InboundPanel},
      {vpnKillSwitch, C::NoPanel, C::KillSwitchPanel, C::NoPanel},
      {dataBudget, C::DataBudgetPanel, C::DataBudgetPanel, C::DataBudgetPanel},
      {sceneProfiles, C::NoPanel, C::ProfilesPanel, C::NoPanel},
      {terminalMonitor, C::TerminalPanel, C::TerminalPanel, C::TerminalPanel},
      {processGuard, C::NoPanel, C::ProcessGuardPanel, C::NoPanel},
      {wifiGuard, C::NoPanel, C::WifiGuardPanel, C::NoPanel},
      {inspector, C::InspectorMissingPanel, C::InspectorOnPanel, C::InspectorOffPanel},
  };
  ModulesCatalogModel catalog(&modules, &rules.filterSettings(), &profiles);
  const auto rowControl = [&](ModuleID id) {
    for (const R::Row& row : catalog.rows()->rows()) {
      if (row.id == id) return static_cast<R::Control>(row.controlKind);
    }
    return R::SoonControl;
  };
  for (const Case& c : cases) {
    const QString id = QString::fromUtf8(rawValue(c.id).data());
    catalog.select(id);
    EXPECT_EQ(catalog.panel(), c.notInstalled) << id.toStdString();
    EXPECT_EQ(catalog.detailControlKind(), R::InstallControl) << id.toStdString();
    EXPECT_EQ(rowControl(c.id), R::InstallControl) << id.toStdString();
    catalog.turnOn(id);
    ASSERT_TRUE(modules.isOn(c.id)) << id.toStdString();
    EXPECT_EQ(catalog.panel(), c.on) << id.toStdString();
    EXPECT_EQ(catalog.detailControlKind(), R::SwitchControl) << id.toStdString();
    EXPECT_EQ(rowControl(c.id), R::SwitchControl) << id.toStdString();
    catalog.turnOff(id);
    EXPECT_EQ(catalog.panel(), c.off) << id.toStdString();
    EXPECT_EQ(catalog.detailControl(), "switch") << "still installed: " << id.toStdString();
  }
}

TEST_F(ModuleViews, TheProfilesStanceColumnIsWidestThePromptNarrowestAndEachKeyFindsItsColumn) {
  struct Case {
    const char* key;
    ProfileColumn column;
    double weight;
  };
  const Case cases[] = {
      {"stance", ProfileColumn::stance, 1.5},        {"blocklist", ProfileColumn::blocklist, 1},
      {"inbound", ProfileColumn::inbound, 1},        {"dataBudget", ProfileColumn::dataBudget, 1.2},
      {"prompt", ProfileColumn::promptTimeout, 0.8},
  };
  SceneProfilesSectionModel section(&profiles, &modules, &rules.filterSettings());
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(SceneProfilesSectionModel::columnWeight(c.column), c.weight) << c.key;
    EXPECT_DOUBLE_EQ(section.columnWeight(QString::fromLatin1(c.key)), c.weight) << c.key;
    EXPECT_TRUE(section.columnKeys().contains(QString::fromLatin1(c.key))) << c.key;
  }
  EXPECT_DOUBLE_EQ(section.columnWeight("name"), 1) << "no value column";
}

TEST(ModuleRowControls, EachControlHasItsRawName) {
  EXPECT_EQ(ModuleRowsModel::controlName(ModuleRowsModel::InstallControl), "install");
  EXPECT_EQ(ModuleRowsModel::controlName(ModuleRowsModel::SwitchControl), "switch");
  EXPECT_EQ(ModuleRowsModel::controlName(ModuleRowsModel::SoonControl), "soon");
}

TEST_F(ModuleViews, TheInspectorAndProfilesPanelsFollowTheModulesAndTheProfileInEffect) {
  ModulesCatalogModel catalog(&modules, &rules.filterSettings(), &profiles);
  QSignalSpy open(&catalog, &ModulesCatalogModel::openProfilesRequested);
  catalog.select("inspector");
  EXPECT_EQ(catalog.detailPanel(), "inspector");
  EXPECT_EQ(catalog.inspectorState(), "missing");
  catalog.turnOn("inspector");
  EXPECT_EQ(catalog.inspectorState(), "on");
  catalog.turnOff("inspector");
  EXPECT_EQ(catalog.inspectorState(), "off");
  const auto needs = catalog.detailFacts().back().toMap();
  EXPECT_EQ(needs.value("title").toString(), "Needs");
  EXPECT_EQ(needs.value("value").toString(), "The Corvane certificate trusted for HTTPS");

  catalog.select("sceneProfiles");
  EXPECT_EQ(catalog.detailPanel(), "") << "the panel shows once the module is on";
  catalog.turnOn("sceneProfiles");
  EXPECT_EQ(catalog.detailPanel(), "profiles");
  EXPECT_FALSE(catalog.profileInEffect());
  EXPECT_EQ(catalog.profileInEffectTitle(), "Custom setup, no profile in effect");
  EXPECT_EQ(catalog.profileInEffectSymbol(), "slider.horizontal.3");
  profiles.apply(SceneProfile::defaults()[3].id);
  EXPECT_TRUE(catalog.profileInEffect());
  EXPECT_EQ(catalog.profileInEffectTitle(), "Lockdown in effect");
  EXPECT_EQ(catalog.profileInEffectSymbol(), "lock.shield");

  catalog.openProfiles();
  EXPECT_EQ(open.count(), 1);
  catalog.setGeekMode(false);
  catalog.openProfiles();
  EXPECT_EQ(open.count(), 1) << "Simple mode has no Profiles section to open";
}

TEST_F(ModuleViews, SymbolsAndNamesOfProfilesGoToTheManager) {
  SceneProfilesSectionModel section(&profiles, &modules, &rules.filterSettings());
  const SceneProfile work = SceneProfile::defaults()[1];
  const QString id = QString::fromStdString(work.id.text());
  ASSERT_EQ(section.symbolChoices().size(), 12);
  EXPECT_EQ(section.symbolChoices()[4].toMap().value("name").toString(), "Cafe");

  section.setSymbol(id, "moon");
  EXPECT_EQ(profiles.profile(work.id)->symbol, "moon");
  EXPECT_EQ(section.rows()->rows()[1].symbol, "moon");

  EXPECT_EQ(section.commitRename(id, "  Office  "), "Office");
  EXPECT_EQ(profiles.profile(work.id)->name, "Office");
  EXPECT_EQ(section.rows()->rows()[1].name, "Office");
  EXPECT_EQ(section.commitRename(id, "   "), "Office") << "a blank field gets the stored name back";
  EXPECT_EQ(profiles.profile(work.id)->name, "Office");
  EXPECT_EQ(section.commitRename("not-an-id", "Travel"), "Travel");

  section.openSave();
  EXPECT_EQ(section.saveSymbol(), "square.stack.3d.up");
  section.setSaveSymbol("bolt");
  section.setSaveName("Focus time");
  section.save();
  EXPECT_EQ(profiles.profiles().back().name, "Focus time");
  EXPECT_EQ(profiles.profiles().back().symbol, "bolt");
  section.openSave();
  EXPECT_EQ(section.saveSymbol(), "square.stack.3d.up") << "a new form starts from the generic symbol";
}

TEST_F(ModuleViews, TheManagedSectionShowsOnlyWhatIsManagedAndListsTheIgnored) {
  ManagedSettingsCenter center(&rules.filterSettings(), &rules.organizationRulesState(), &rules.crashResponseState());
  ManagedSettingsSectionModel section(&center);
  EXPECT_FALSE(section.shown());
  ManagedSettings onlyMalformed;
  onlyMalformed.problems = {{"Mode", "expected \"simple\" or \"geek\""}};
  center.apply(onlyMalformed);
  EXPECT_TRUE(section.shown());
  EXPECT_TRUE(section.rows().isEmpty());
  EXPECT_EQ(section.ignoredCount(), "1 value");
  EXPECT_EQ(section.ignoredHelp(), "Mode: expected \"simple\" or \"geek\"");
}

// Views fill their section: give them the main window's room (its narrowest, beside the sidebar,
// when `narrow`).
void sized(ViewHarness& view, bool narrow = false) {
  const int width = narrow ? 680 : 1100;
  view.window()->resize(width, 600);
  view.root()->setProperty("width", width);
  view.root()->setProperty("height", 600);
  view.settle();
}

TEST_F(ModuleViews, TheViewsLoadAndActOnTheirModels) {
  ModulesCatalogModel catalog(&modules, &rules.filterSettings(), &profiles);
  {
    ViewHarness view;
    ASSERT_TRUE(view.load("Corvane.Modules", "ModulesCatalog", {{"model", QVariant::fromValue(&catalog)}}));
    sized(view, true);
    view.grab("modules-catalog-narrow.png");
    sized(view);
    ASSERT_TRUE(view.click("moduleInstall-throttle"));
    view.settle();
    EXPECT_TRUE(modules.isOn(throttle));
    ASSERT_TRUE(view.click("moduleRow-throttle"));
    view.settle();
    EXPECT_EQ(view.property("moduleDetailName", "text").toString(), "Throttle");
    EXPECT_TRUE(view.property("throttleDetail", "visible").toBool());
    // Tall enough for the throttle detail above the removal button.
    view.window()->resize(1100, 1100);
    view.root()->setProperty("height", 1100);
    view.settle();
    ASSERT_TRUE(view.click("removeModule"));
    view.settle();
    EXPECT_TRUE(view.property("removalConfirmation", "visible").toBool());
    ASSERT_TRUE(view.click("confirmButton"));
    view.settle();
    EXPECT_FALSE(modules.isInstalled(throttle));
  }
  SceneProfilesSectionModel section(&profiles, &modules, &rules.filterSettings());
  {
    ViewHarness view({.dark = true});
    ASSERT_TRUE(view.load("Corvane.Modules", "SceneProfilesSectionView", {{"model", QVariant::fromValue(&section)}}));
    sized(view, true);
    view.grab("scene-profiles-narrow.png");
    sized(view);
    EXPECT_EQ(view.property("nowTitle", "text").toString(), "Custom setup");
    ASSERT_TRUE(view.click("switchTo-Lockdown"));
    view.settle();
    EXPECT_EQ(view.property("nowTitle", "text").toString(), "Lockdown");
    EXPECT_EQ(rules.settings().defaultVerdict, Verdict::deny);
    section.toggleExpanded(QString::fromStdString(SceneProfile::defaults()[0].id.text()));
    view.window()->resize(1100, 900);
    view.root()->setProperty("height", 900);
    view.settle();
    view.grab("scene-profiles-details.png");
    ASSERT_TRUE(view.click("symbols-Home-gamecontroller"));
    view.settle();
    EXPECT_EQ(profiles.profiles()[0].symbol, "gamecontroller");
    auto* field = view.find<QQuickItem>("rename-Home");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->property("text").toString(), "Home");
    field->setProperty("text", " Games ");
    QMetaObject::invokeMethod(field, "commit");
    view.settle();
    EXPECT_EQ(profiles.profiles()[0].name, "Games");
    EXPECT_EQ(view.find<QQuickItem>("rename-Games")->property("text").toString(), "Games");
  }
  ManagedSettingsCenter center(&rules.filterSettings(), &rules.organizationRulesState(), &rules.crashResponseState());
  ManagedSettingsSectionModel managed(&center);
  ManagedSettings forced;
  forced.lockSettings = true;
  center.apply(forced);
  {
    ViewHarness view;
    ASSERT_TRUE(view.load("Corvane.Modules", "ManagedSettingsSection", {{"model", QVariant::fromValue(&managed)}}));
    view.settle();
    EXPECT_TRUE(view.property("managedSettingsSection", "visible").toBool());
  }
  for (const bool locked : {true, false}) {
    ViewHarness view;
    ASSERT_TRUE(view.loadData(
        "import QtQuick\nimport Corvane.Modules\n"
        "ManagedLock { caption: \"Managed by your organization\"; locked: " +
        QByteArray(locked ? "true" : "false") + "\n Rectangle { objectName: \"control\"; width: 60; height: 20 } }"));
    view.settle();
    EXPECT_EQ(view.find<QQuickItem>("control")->isEnabled(), !locked);
    EXPECT_EQ(view.property("managedLockCaption", "visible").toBool(), locked);
    EXPECT_EQ(view.property("managedCaptionText", "text").toString(), "Managed by your organization");
  }
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST_F(ModuleViews, TheThrottleDetailShowsInTheModulesPaneInBothAppearances) {
  ModulesCatalogModel catalog(&modules, &rules.filterSettings(), &profiles);
  modules.install(throttle);
  ThrottleCenter& centre = modules.throttle();
  centre.setCapEnabled(true);
  centre.setCapRate(16'000'000);
  centre.setLimit("org.mozilla.firefox", "firefox", 2'000'000);
  centre.setLimit("/usr/bin/rsync", "rsync", 800'000);
  for (const char* path : {"/usr/lib/firefox/firefox", "/usr/bin/rsync"}) {
    FlowEvent flow;
    flow.id = Uuid::random();
    flow.app = AppIdentity{std::nullopt, std::nullopt, path, std::nullopt};
    if (std::string(path).ends_with("firefox")) flow.app.signingIdentifier = "org.mozilla.firefox";
    flow.remote = {"185.199.108.153", 443};
    flow.direction = FlowDirection::outbound;
    centre.observeFlow(flow);
  }
  for (const bool dark : {false, true}) {
    ViewHarness view({.dark = dark});
    ASSERT_TRUE(view.load("Corvane.Modules", "ModulesCatalog", {{"model", QVariant::fromValue(&catalog)}}));
    view.window()->resize(1100, 1000);
    view.root()->setProperty("width", 1100);
    view.root()->setProperty("height", 1000);
    catalog.select("throttle");
    view.settle();
    EXPECT_EQ(catalog.detailPanel(), "throttle");
    EXPECT_TRUE(view.property("throttleDetail", "visible").toBool());
    EXPECT_TRUE(view.property("shaperBanner", "visible").toBool()) << "no helper in this copy";
    EXPECT_EQ(view.property("capRate", "text").toString(), "16 Mb/s");
    view.grab(dark ? "throttle-modules-dark.png" : "throttle-modules-light.png");
  }
}

}  // namespace
}  // namespace corvane
