// The Modules pane, the Profiles section and the managed-settings section: their lines and
// states by table, their models against a real manager, and the views loaded offscreen.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QSignalSpy>

#include "RecordingRulesLink.hpp"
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
      {line(terminalMonitor, [](auto& in) { in.cliLink = ModuleStatusInputs::CLILink::linked; }),
       {"corvanectl linked", Tone::Accent}},
      {line(terminalMonitor, nothing), {"corvanectl is not linked", Tone::AmberMark}},
      {line(terminalMonitor, [](auto& in) { in.cliLink = ModuleStatusInputs::CLILink::foreign; }),
       {"Another corvanectl is in the way", Tone::AmberMark}},
      {line(terminalMonitor, [](auto& in) { in.cliLink = ModuleStatusInputs::CLILink::stale; }),
       {"Linked to another copy", Tone::AmberMark}},
      {line(inspector, [](auto& in) { in.inspectorOn = true; }), {"Inspector on, no apps picked", Tone::AmberMark}},
      {line(inspector, [](auto& in) { in.inspectorOn = true, in.inspectorApps = 2; }),
       {"Inspecting 2 apps", Tone::Accent}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.expected.text;
  EXPECT_EQ(installTitle(ModuleManifest::manifest(trackerBlocker)), "Download");
  EXPECT_EQ(installTitle(ModuleManifest::manifest(geoLocation)), "Download");
  EXPECT_EQ(installTitle(ModuleManifest::manifest(throttle)), "Install");
  // No module that is on says it is still starting: nothing would ever finish the start.
  for (const ModuleManifest& m : ModuleManifest::all()) {
    if (m.id == processGuard) continue;  // its chain has a real starting step
    EXPECT_NE(line(m.id, nothing).text, "Starting") << m.name;
  }
}

TEST(ModuleDetailTexts, FactsExplanationsOffNoticesAndRemovalMessagesByModule) {
  const std::string none = "None. Everything it has is on this page.";
  const std::string base = "The code already ships inside Corvane. Installing turns it on.";
  struct Case {
    ModuleID id;
    std::string sidebar;
    bool switchedByProfiles;
    std::string notInstalled;
    std::optional<std::string> offNotice;
  };
  const Case cases[] = {
      {trackerBlocker, none, true, "Installing downloads the lists and turns the module on.",
       "Blocklist is off. Its settings are kept."},
      {inboundFirewall, "Inbound, shown in Geek while the module is on", true, base,
       "Inbound Firewall is off. Port blocks are saved but not enforced."},
      {vpnKillSwitch, none, false, base,
       "VPN Kill Switch is off. Turn it on to arm the kill switch. It blocks outbound traffic the moment a live VPN "
       "tunnel drops."},
      {wifiGuard, none, false, base, "Public Wi-Fi Guard is off. Its settings are kept."},
      {dataBudget, "Data Budget, shown in Geek while the module is on", true, base,
       "Data Budget is off. Its settings are kept."},
      {sceneProfiles, "Profiles, shown in Geek while the module is on", false, base,
       "Profiles is off. Its settings are kept."},
      {terminalMonitor, none, false, base, std::nullopt},
      {processGuard, "Processes, shown in Geek while the module is on", false,
       "The code already ships inside Corvane. Installing turns it on and starts the Corvane Guard service, which "
       "asks for an administrator's password.",
       "Process Guard is off. Its settings are kept."},
      {dnsControl, "DNS, shown in Geek while the module is on", false,
       "The code already ships inside Corvane. Installing turns it on and asks before it adds the DNS helper.",
       "DNS is off. Its settings are kept."},
      {throttle, none, false,
       "The code already ships inside Corvane. Installing turns it on and asks before it adds the shaper daemon.",
       "Throttle is off. Its settings are kept."},
      {geoLocation, none, false,
       "Installing turns the module on. It places connections by country from Debian's geoip-database package, "
       "installed with Corvane; nothing is fetched and lookups never leave this computer.",
       "Geo Location is off. Its settings are kept."},
      {inspector, "Inspector, shown in Geek while the module is on", false, base, std::nullopt},
  };
  ASSERT_EQ(std::size(cases), ModuleManifest::all().size());
  for (const Case& c : cases) {
    const ModuleManifest& m = ModuleManifest::manifest(c.id);
    EXPECT_EQ(moduleSidebarTabFact(c.id), c.sidebar) << m.name;
    EXPECT_EQ(moduleProfilesFact(c.id),
              c.switchedByProfiles ? "Switched on and off by profiles" : "Not touched when you switch profiles")
        << m.name;
    EXPECT_EQ(moduleNotInstalledText(m), c.notInstalled) << m.name;
    EXPECT_EQ(moduleOffNotice(m), c.offNotice) << m.name;
  }
  const std::string removal =
      "It turns off and leaves the list of installed modules. You can install it again at any time.";
  EXPECT_EQ(moduleRemovalMessage(trackerBlocker), removal);
  EXPECT_EQ(moduleRemovalMessage(dataBudget), removal);
  EXPECT_EQ(moduleRemovalMessage(processGuard), removal + " The Corvane Guard service is stopped and taken out.");
  EXPECT_EQ(moduleRemovalMessage(terminalMonitor), removal + " The corvanectl link is removed.");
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
  EXPECT_EQ(catalog.confirmButton(), "Remove Module");
  EXPECT_EQ(catalog.confirmMessage(),
            "It turns off and leaves the list of installed modules. You can install it again at any time.");
  {
    const QVariantList facts = catalog.detailFacts();
    ASSERT_EQ(facts.size(), 3);
    EXPECT_EQ(facts[0].toMap().value("title").toString(), "Sidebar tab");
    EXPECT_EQ(facts[0].toMap().value("value").toString(), "Inbound, shown in Geek while the module is on");
    EXPECT_EQ(facts[1].toMap().value("value").toString(), "Switched on and off by profiles");
  }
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
  EXPECT_EQ(section.savedCount(), "4 saved");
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
  EXPECT_EQ(section.confirmTitle(), "Delete the profile Work?");
  EXPECT_EQ(section.confirmButton(), "Delete Profile");
  EXPECT_TRUE(section.confirmDestructive());
  EXPECT_EQ(section.confirmMessage(),
            "Your live firewall settings stay as they are. Only the saved profile is removed.");
  EXPECT_EQ(profiles.profiles().size(), 4u);
  section.confirm();
  EXPECT_EQ(profiles.profiles().size(), 3u);
  EXPECT_EQ(removed.count(), 1);
  EXPECT_EQ(reset.count(), 0);
  EXPECT_TRUE(section.nowCustom());

  EXPECT_FALSE(section.rows()->rows()[0].expanded) << "deleting the open row's profile leaves none open";

  section.openSave();
  EXPECT_EQ(section.savePlaceholder(), "Profile name");
  section.setSaveName("  ");
  section.save();
  EXPECT_EQ(profiles.profiles().back().name, "Profile 4") << "the manager names a blank one";
  ASSERT_EQ(section.rows()->rowCount(), 4);
  EXPECT_TRUE(section.rows()->rows()[3].expanded) << "the new profile's row opens";
  EXPECT_EQ(section.savedCount(), "4 saved");
}

TEST_F(ModuleViews, TheProfilesSectionSaysWhatThePartsSayAndTheDialogsNameTheProfileBare) {
  SceneProfilesSectionModel section(&profiles, &modules, &rules.filterSettings());
  const SceneProfile home = SceneProfile::defaults()[0];
  const QString id = QString::fromStdString(home.id.text());
  EXPECT_EQ(section.savedCount(), "4 saved");
  EXPECT_EQ(section.saveOffer(), "Save as Profile...");
  EXPECT_TRUE(section.saveOfferProminent());
  EXPECT_EQ(section.nowNote(),
            "These settings match none of your saved profiles. Switch to one below, or keep this setup by saving it.");
  section.apply(id);
  EXPECT_EQ(section.saveOffer(), "Save Current Setup as New...") << "a profile in effect can still be saved as new";
  EXPECT_FALSE(section.saveOfferProminent());
  EXPECT_EQ(section.nowNote(), "");
  EXPECT_EQ(section.saveFormNote(), "It will remember: " + section.nowSummary());

  const auto row = [&](int i) { return section.rows()->get(i); };
  EXPECT_FALSE(row(0).value("overwriteEnabled").toBool()) << "the profile in effect already matches";
  EXPECT_EQ(row(0).value("overwriteTip").toString(), "This profile already matches the current setup.");
  EXPECT_TRUE(row(1).value("overwriteEnabled").toBool());
  EXPECT_EQ(row(1).value("overwriteTip").toString(), "Make this profile stand for the settings in effect right now.");
  EXPECT_EQ(row(0).value("switchValue").toString(), "0 changes");
  EXPECT_EQ(row(1).value("switchLabel").toString(), "Switch to Work");
  EXPECT_EQ(row(0).value("chevronTip").toString(), "Show details and edit");
  section.toggleExpanded(id);
  EXPECT_EQ(row(0).value("chevronTip").toString(), "Hide details");
  EXPECT_EQ(row(0).value("chevronLabel").toString(), "Hide details of Home");

  section.askOverwrite(QString::fromStdString(SceneProfile::defaults()[1].id.text()));
  EXPECT_EQ(section.confirmTitle(), "Overwrite Work with the current setup?");
  EXPECT_EQ(section.confirmButton(), "Overwrite");
  EXPECT_FALSE(section.confirmDestructive());
  EXPECT_EQ(section.confirmMessage(),
            "The profile keeps its name and symbol, and from now on stands for the settings in effect right now.");
  section.askRestore();
  EXPECT_EQ(section.confirmTitle(), "Restore the default profiles?");
  EXPECT_EQ(section.confirmButton(), "Restore Defaults");
  EXPECT_EQ(section.confirmMessage(),
            "Home, Work, Travel and Lockdown come back as shipped. Profiles you saved yourself are removed. Live "
            "settings do not change.");
  section.confirm();
  EXPECT_FALSE(row(0).value("expanded").toBool()) << "restoring the defaults leaves no row open";

  rules.receiveSettings([] {
    FilterSettings locked;
    locked.networkLock = true;
    return locked;
  }());
  EXPECT_TRUE(section.networkLockOn());
}

TEST_F(ModuleViews, TheProfileTableNarrowsBelow760AndSwitchingShowsItsCountHintAndMissingModules) {
  SceneProfilesSectionModel section(&profiles, &modules, &rules.filterSettings());
  struct Case {
    double reported;
    bool wide;
  };
  for (const Case& c : {Case{800, true}, Case{799, false}, Case{1400, true}, Case{400, false}}) {
    section.reportWidth(c.reported);
    EXPECT_EQ(section.showsPrompt(), c.wide) << c.reported;
    EXPECT_EQ(section.columnTitles().contains("Prompt"), c.wide) << c.reported;
    const QVariantList details = section.rows()->get(0).value("detailRows").toList();
    ASSERT_EQ(details.size(), c.wide ? 2 : 3) << c.reported;
    EXPECT_EQ(details.front().toMap().value("label").toString(), c.wide ? "Traffic measuring" : "Prompt timeout");
    EXPECT_EQ(details.back().toMap().value("label").toString(), "Asks again after");
  }
  EXPECT_EQ(profileTableLayout(profileTableWidth(800)), (ProfileTableLayout{true, 12, 112, 70, 82, 104}));
  EXPECT_EQ(profileTableLayout(profileTableWidth(799)), (ProfileTableLayout{false, 8, 100, 62, 70, 92}));
  EXPECT_DOUBLE_EQ(profileTableWidth(1400), 960);

  // Lockdown turns on Blocklist and Inbound Firewall, neither installed here, and leaves Data Budget off.
  const QVariantMap lockdown = section.rows()->get(3);
  const QStringList changes = lockdown.value("changes").toStringList();
  ASSERT_FALSE(changes.isEmpty());
  EXPECT_EQ(lockdown.value("switchCount").toString(), QString::number(changes.size()));
  EXPECT_EQ(lockdown.value("switchHint").toString(), "Applies now: " + changes.join("; ") + ".");
  EXPECT_EQ(lockdown.value("missing").toString(), "Not installed: Inbound Firewall, Blocklist");
  EXPECT_EQ(lockdown.value("missingNotice").toString(),
            "Inbound Firewall, Blocklist must be installed in Settings, Modules before this profile can turn them "
            "on.");
  const QVariantList cells = lockdown.value("moduleCells").toList();
  ASSERT_EQ(cells.size(), 3);
  EXPECT_EQ(cells[1].toMap().value("spoken").toString(), "Inbound On, not installed");
  EXPECT_EQ(cells[1].toMap().value("tip").toString(),
            "Inbound Firewall is not installed, so this profile cannot turn it on.");
  EXPECT_EQ(cells[2].toMap().value("spoken").toString(), "Data Budget Off");
  EXPECT_EQ(cells[2].toMap().value("tip").toString(), "") << "off: no warning, installed or not";
  modules.install(inboundFirewall);
  EXPECT_EQ(section.rows()->get(3).value("moduleCells").toList()[1].toMap().value("spoken").toString(), "Inbound On");
}

TEST(ProfileTableTexts, SentencesByCase) {
  EXPECT_EQ(profileSwitchHint({}), "Apply this profile now.");
  EXPECT_EQ(profileSwitchHint({"a", "b"}), "Applies now: a; b.");
  EXPECT_EQ(profileChangeCount(0), "0 changes");
  EXPECT_EQ(profileChangeCount(1), "1 change");
  EXPECT_EQ(profileChangeCount(2), "2 changes");
  EXPECT_EQ(profileModuleSpoken(false, true), "Off");
  EXPECT_EQ(profileModuleSpoken(true, false), "On");
  EXPECT_EQ(profileModuleSpoken(true, true), "On, not installed");
  EXPECT_EQ(profileMissingNotice({ModuleID::dataBudget}),
            "Data Budget must be installed in Settings, Modules before this profile can turn it on.");
  EXPECT_EQ(profileMissingNotice({}), "");
  struct Stance {
    Verdict verdict;
    bool travel;
    const char* text;
  };
  for (const Stance& c :
       {Stance{Verdict::allow, false, "A connection with no rule goes through."},
        Stance{Verdict::deny, false, "A connection with no rule is blocked."},
        Stance{Verdict::ask, false, "You decide each time an app with no rule connects."},
        Stance{Verdict::allow, true, "Only traffic you explicitly allowed gets out, and nothing prompts."}}) {
    FilterSettings settings;
    settings.defaultVerdict = c.verdict;
    settings.travelMode = c.travel;
    EXPECT_EQ(profileStanceExplanation(settings), c.text);
  }
  SceneProfile travel = SceneProfile::defaults()[0];
  travel.settings.travelMode = true;
  travel.settings.defaultVerdict = Verdict::allow;
  EXPECT_TRUE(profileDescription(travel).starts_with(
      "Only traffic you explicitly allowed gets out, and nothing prompts. Blocks everything without an allow rule"))
      << profileDescription(travel);
}

TEST_F(ModuleViews, EachModuleShowsItsOwnPanelAndControlByItsState) {
  using C = ModulesCatalogModel;
  using R = ModuleRowsModel;
  struct Case {
    ModuleID id;
    C::Panel notInstalled, on, off;
  };
  const Case cases[] = {
      // Off, a module's page gives way to the pane's notice; the terminal monitor's holds the link.
      {trackerBlocker, C::NoPanel, C::BlocklistPanel, C::NoPanel},
      {inboundFirewall, C::NoPanel, C::InboundPanel, C::NoPanel},
      {vpnKillSwitch, C::NoPanel, C::KillSwitchPanel, C::NoPanel},
      {dataBudget, C::NoPanel, C::DataBudgetPanel, C::NoPanel},
      {sceneProfiles, C::NoPanel, C::ProfilesPanel, C::NoPanel},
      {terminalMonitor, C::NoPanel, C::TerminalPanel, C::TerminalPanel},
      {throttle, C::NoPanel, C::ThrottlePanel, C::NoPanel},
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
    EXPECT_EQ(catalog.detailOffNotice(), "") << id.toStdString();
    EXPECT_EQ(catalog.detailExplanation().isEmpty(), c.id == inspector) << id.toStdString();
    EXPECT_EQ(catalog.detailControlKind(), R::InstallControl) << id.toStdString();
    EXPECT_EQ(rowControl(c.id), R::InstallControl) << id.toStdString();
    catalog.turnOn(id);
    ASSERT_TRUE(modules.isOn(c.id)) << id.toStdString();
    EXPECT_EQ(catalog.panel(), c.on) << id.toStdString();
    EXPECT_EQ(catalog.detailControlKind(), R::SwitchControl) << id.toStdString();
    EXPECT_EQ(rowControl(c.id), R::SwitchControl) << id.toStdString();
    EXPECT_EQ(catalog.detailExplanation(), "") << id.toStdString();
    catalog.turnOff(id);
    EXPECT_EQ(catalog.panel(), c.off) << id.toStdString();
    EXPECT_EQ(catalog.detailOffNotice().isEmpty(), c.id == inspector || c.id == terminalMonitor) << id.toStdString();
    EXPECT_EQ(catalog.detailControl(), "switch") << "still installed: " << id.toStdString();
  }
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

TEST_F(ModuleViews, TheOffNoticeTheNotInstalledTextAndTheProfilesDrawInLightAndDark) {
  ModulesCatalogModel catalog(&modules, &rules.filterSettings(), &profiles);
  SceneProfilesSectionModel section(&profiles, &modules, &rules.filterSettings());
  modules.install(inboundFirewall);
  modules.setEnabled(inboundFirewall, false);
  catalog.select("inboundFirewall");
  for (const bool dark : {false, true}) {
    const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
    // Lockdown, applied below, turns the installed inbound firewall on again.
    modules.setEnabled(inboundFirewall, false);
    {
      ViewHarness view({.dark = dark});
      ASSERT_TRUE(view.load("Corvane.Modules", "ModulesCatalog", {{"model", QVariant::fromValue(&catalog)}}));
      sized(view);
      EXPECT_TRUE(view.property("moduleOffNotice", "visible").toBool()) << look.toStdString();
      EXPECT_FALSE(view.property("moduleNotInstalled", "visible").toBool());
      EXPECT_FALSE(view.property("inboundPanelSlot", "visible").toBool()) << "off: the notice, not the page";
      view.grab("modules-catalog-off-" + look + ".png");
      sized(view, true);
      view.grab("modules-catalog-off-narrow-" + look + ".png");
      catalog.select("throttle");
      view.settle();
      EXPECT_TRUE(view.property("moduleNotInstalled", "visible").toBool());
      EXPECT_EQ(view.property("moduleExplanation", "text").toString().toStdString(),
                moduleNotInstalledText(ModuleManifest::manifest(throttle)));
      catalog.select("inboundFirewall");
    }
    {
      ViewHarness view({.dark = dark});
      ASSERT_TRUE(view.load("Corvane.Modules", "SceneProfilesSectionView", {{"model", QVariant::fromValue(&section)}}));
      profiles.apply(SceneProfile::defaults()[3].id);
      section.toggleExpanded(QString::fromStdString(SceneProfile::defaults()[3].id.text()));
      view.window()->resize(1100, 1000);
      view.root()->setProperty("width", 1100);
      view.root()->setProperty("height", 1000);
      view.settle();
      EXPECT_TRUE(section.showsPrompt());
      EXPECT_FALSE(view.property("overwrite-Lockdown", "enabled").toBool()) << "the profile in effect";
      EXPECT_TRUE(view.property("differsLegend", "visible").toBool());
      EXPECT_EQ(view.property("saveOffer", "text").toString(), "Save Current Setup as New...");
      view.grab("scene-profiles-wide-" + look + ".png");
      view.window()->resize(700, 1000);
      view.root()->setProperty("width", 700);
      view.settle();
      EXPECT_FALSE(section.showsPrompt()) << "the table narrows with the view";
      view.grab("scene-profiles-narrow-" + look + ".png");
      section.toggleExpanded(QString::fromStdString(SceneProfile::defaults()[3].id.text()));
    }
  }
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
