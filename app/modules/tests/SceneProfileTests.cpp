// Scene profiles: the shipped four, outcomes and captures, the file, the outline's texts, and the
// manager that applies and keeps them.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "RecordingRulesLink.hpp"
#include "TempFolder.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/modules/SceneProfilesManager.hpp"
#include "corvane/platform/SystemResolverSource.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/sim/FixedSystemResolverSource.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using enum ModuleID;

const SceneProfile& shippedProfile(const char* name) {
  for (const SceneProfile& p : SceneProfile::defaults()) {
    if (p.name == name) return p;
  }
  throw std::logic_error("no such profile");
}

ModuleActivations record(std::set<std::string> installed, std::set<std::string> enabled) {
  ModuleActivations a;
  a.installed = std::move(installed);
  a.enabled = std::move(enabled);
  return a;
}

TEST(SceneProfileModel, TheFourDefaultsDifferFromDefaultSettingsExactlyAsShipped) {
  const auto& all = SceneProfile::defaults();
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].id.text(), "5CE9E000-0000-0000-0000-000000000001");
  EXPECT_EQ(all[3].id.text(), "5CE9E000-0000-0000-0000-000000000004");
  EXPECT_EQ(&SceneProfile::defaults(), &all) << "built once";
  struct Case {
    const char* name;
    const char* symbol;
    Verdict verdict;
    bool travel;
    double prompt;
    bool measure;
    bool inbound;
    std::set<ModuleID> modules;
  };
  const Case cases[] = {
      {"Home", "house", Verdict::ask, false, 60, false, false, {trackerBlocker}},
      {"Work", "briefcase", Verdict::ask, false, 30, false, false, {trackerBlocker}},
      {"Travel", "airplane", Verdict::ask, false, 20, true, true, {trackerBlocker, inboundFirewall, dataBudget}},
      {"Lockdown", "lock.shield", Verdict::deny, true, 30, false, true, {trackerBlocker, inboundFirewall}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SceneProfile& p = shippedProfile(c.name);
    FilterSettings expected;
    expected.defaultVerdict = c.verdict;
    expected.travelMode = c.travel;
    expected.promptTimeout = c.prompt;
    expected.measureTraffic = c.measure;
    expected.blockTrackers = true;
    expected.blockInbound = c.inbound;
    EXPECT_EQ(p.settings, expected) << "every other field is the default";
    EXPECT_EQ(p.symbol, c.symbol);
    EXPECT_EQ(p.enabledModules, c.modules);
  }
}

TEST(SceneProfileModel, OutcomesSwitchOnlyInstalledSwitchedModulesAndTheFieldsFollowThem) {
  struct Case {
    const char* profile;
    ModuleActivations before;
    std::set<std::string> enabledAfter;
    bool trackers;
    bool inbound;
  };
  const Case cases[] = {
      {"Lockdown", record({"trackerBlocker"}, {"trackerBlocker"}), {"trackerBlocker"}, true, false},
      {"Home", record({}, {}), {}, false, false},
      {"Lockdown",
       record({"trackerBlocker", "inboundFirewall", "dataBudget", "dnsControl"}, {"dataBudget", "dnsControl"}),
       {"trackerBlocker", "inboundFirewall", "dnsControl"},
       true,
       true},
      {"Work",
       record({"inboundFirewall", "vpnKillSwitch"}, {"inboundFirewall", "vpnKillSwitch"}),
       {"vpnKillSwitch"},
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    const auto [settings, after] = shippedProfile(c.profile).outcome(c.before);
    EXPECT_EQ(after.installed, c.before.installed);
    EXPECT_EQ(after.enabled, c.enabledAfter);
    EXPECT_EQ(settings.blockTrackers, c.trackers);
    EXPECT_EQ(settings.blockInbound, c.inbound);
  }
  SceneProfile withInspector = shippedProfile("Home");
  withInspector.enabledModules.insert(inspector);
  EXPECT_FALSE(withInspector.outcome(record({"inspector"}, {})).second.isEnabled(inspector));
}

TEST(SceneProfileModel, ACaptureLeavesOutNetworkLockTheUpdateLockAndUnswitchedModules) {
  FilterSettings now;
  now.networkLock = true;
  now.updateLockUntil = Date{760'000'000};
  now.promptTimeout = 45;
  const SceneProfile a = SceneProfile::captured(
      "Café", "cup.and.saucer", now, record({"vpnKillSwitch", "dataBudget"}, {"vpnKillSwitch", "dataBudget"}));
  EXPECT_FALSE(a.settings.networkLock);
  EXPECT_EQ(a.settings.updateLockUntil, std::nullopt);
  EXPECT_EQ(a.settings.promptTimeout, 45);
  EXPECT_EQ(a.enabledModules, std::set<ModuleID>{dataBudget});
  const SceneProfile b = SceneProfile::captured("Café", "cup.and.saucer", now, {});
  EXPECT_NE(a.id, b.id);
}

class SceneProfilesFile : public ::testing::Test {
 protected:
  fs::path file() const { return folder / "group" / "scene-profiles.json"; }
  SceneProfilesStore store() const { return SceneProfilesStore(file(), clock); }
  void write(const std::string& text) const {
    fs::create_directories(file().parent_path());
    std::ofstream(file()) << text;
  }
  std::string profileJSON(const std::string& modules, bool withSymbol = true) const {
    auto settings = json::toText(FilterSettings{});
    return std::string(R"({"id":"5CE9E000-0000-0000-0000-0000000000AA","name":"Café")") +
           (withSymbol ? R"(,"symbol":"cup.and.saucer")" : "") + R"(,"settings":)" + *settings +
           R"(,"enabledModules":)" + modules + "}";
  }

  testing::TempFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{760'000'000});
};

TEST_F(SceneProfilesFile, TheListRoundTripsAndAnEmptyListStaysEmpty) {
  EXPECT_EQ(store().load(), std::nullopt) << "no file yet";
  SceneProfilesState state{SceneProfile::defaults()};
  state.profiles.push_back(SceneProfile::captured("Café", "cup.and.saucer", FilterSettings{}, {}));
  ASSERT_TRUE(store().save(state));
  EXPECT_EQ(store().load(), state);
  const auto raw = json::parse(readFile(file()).value());
  ASSERT_TRUE(raw);
  EXPECT_EQ((*raw)["profiles"][0]["id"], "5CE9E000-0000-0000-0000-000000000001");
  EXPECT_TRUE((*raw)["profiles"][0].contains("enabledModules"));

  write(R"({"profiles": [], "later": 1})");
  EXPECT_EQ(store().load(), SceneProfilesState{}) << "extra keys ignored, no defaults put back";
  write(R"({"profiles": [)" + profileJSON(R"(["inspector"])") + "]}");
  auto read = store().load();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->profiles.at(0).enabledModules, std::set<ModuleID>{inspector});
}

TEST_F(SceneProfilesFile, OneBadProfileRejectsTheWholeFileWhichIsKeptAside) {
  const std::string cases[] = {
      R"({"profiles": [)" + profileJSON(R"(["laterModule"])") + "]}",
      R"({"profiles": [)" + profileJSON("[]", false) + "]}",
      R"({"profiles": [{"id": "not-a-uuid"}]})",
      "{\"profiles\": ",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    fs::remove_all(file().parent_path());
    write(text);
    SceneProfilesStore s = store();
    EXPECT_EQ(s.load(), std::nullopt);
    ASSERT_TRUE(s.save(SceneProfilesState{SceneProfile::defaults()}));
    std::size_t kept = 0;
    for (const auto& entry : fs::directory_iterator(file().parent_path())) {
      if (entry.path().filename().string().starts_with("scene-profiles.json.unreadable-")) {
        ++kept;
        EXPECT_EQ(readFile(entry.path()).value(), text);
      }
    }
    EXPECT_EQ(kept, 1u);
  }
}

ProfileOutline outline(ProfileOutline::Stance stance, std::set<ModuleID> modules, bool measure, double prompt = 30,
                       double reAsk = 300) {
  return ProfileOutline{stance, std::move(modules), measure, prompt, reAsk};
}

TEST(ProfileOutlineTexts, Summaries) {
  using S = ProfileOutline::Stance;
  struct Case {
    ProfileOutline outline;
    const char* summary;
  };
  const Case cases[] = {
      {outline(S::ask, {trackerBlocker, dataBudget}, true),
       "Asks about new connections, blocks trackers, tracks data budgets."},
      {outline(S::allow, {}, true), "Allows new connections, measures traffic."},
      {outline(S::travel, {}, false), "Blocks everything without an allow rule."},
      {outline(S::deny, {processGuard, vpnKillSwitch, wifiGuard, inspector, terminalMonitor, inboundFirewall}, false),
       "Blocks new connections, blocks inbound connections, arms the VPN kill switch, guards public Wi-Fi, watches "
       "processes."},
  };
  for (const Case& c : cases) EXPECT_EQ(c.outline.summary(), c.summary);
}

TEST(ProfileOutlineTexts, OutlinesOfSetUpsAndProfiles) {
  FilterSettings travel;
  travel.travelMode = true;
  travel.defaultVerdict = Verdict::allow;
  const ProfileOutline live =
      ProfileOutline::of(travel, record({}, {"vpnKillSwitch", "processGuard", "trackerBlocker", "dataBudget"}));
  EXPECT_EQ(live.stance, ProfileOutline::Stance::travel);
  EXPECT_EQ(live.modules, (std::set<ModuleID>{trackerBlocker, dataBudget})) << "only the switched modules";
  EXPECT_EQ(live.summary(), "Blocks everything without an allow rule, blocks trackers, tracks data budgets.");
  SceneProfile stored = shippedProfile("Home");
  stored.enabledModules = {vpnKillSwitch, wifiGuard};
  EXPECT_EQ(ProfileOutline::of(stored).modules, stored.enabledModules);
  EXPECT_EQ(ProfileOutline::of(stored).summary(),
            "Asks about new connections, arms the VPN kill switch, guards public Wi-Fi.");
}

TEST(ProfileOutlineTexts, ChangeLinesAndColumns) {
  using S = ProfileOutline::Stance;
  using C = ProfileColumn;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    ProfileOutline now;
    ProfileOutline after;
    std::vector<std::string> lines;
    std::set<ProfileColumn> columns;
  };
  const Case cases[] = {
      {"equal", outline(S::ask, {trackerBlocker}, true), outline(S::ask, {trackerBlocker}, true), {}, {}},
      {"everything",
       outline(S::ask, {trackerBlocker, dataBudget}, false, 60, 300),
       outline(S::deny, {inboundFirewall}, true, 30, 600),
       {"New connections: blocked, now asked", "Turns off Blocklist", "Turns on Inbound Firewall",
        "Turns off Data Budget", "Starts measuring traffic", "Prompt timeout: 30 s, now 1 min",
        "Asks again after: 10 min, now 5 min"},
       {C::stance, C::blocklist, C::inbound, C::dataBudget, C::promptTimeout}},
      {"only the re-ask interval",
       outline(S::ask, {}, false, 30, 300),
       outline(S::ask, {}, false, 30, 90),
       {"Asks again after: 90 s, now 5 min"},
       {}},
      {"only measuring", outline(S::ask, {}, true), outline(S::ask, {}, false), {"Stops measuring traffic"}, {}},
      {"unswitched modules", outline(S::ask, {vpnKillSwitch}, false), outline(S::ask, {inspector}, false), {}, {}},
      {"travel",
       outline(S::ask, {}, false),
       outline(S::travel, {}, false),
       {"New connections: Travel Mode, now asked"},
       {C::stance}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.now.changes(c.after), c.lines);
    EXPECT_EQ(c.now.differingColumns(c.after), c.columns);
    EXPECT_EQ(c.after.differingColumns(c.now), c.columns) << "symmetric";
  }
  const ProfileOutline withNaN = outline(S::ask, {}, false, nan);
  EXPECT_EQ(withNaN.differingColumns(withNaN), std::set<ProfileColumn>{C::promptTimeout});
  EXPECT_FALSE(withNaN == withNaN);
  EXPECT_EQ(allProfileColumns.front(), C::stance);
  EXPECT_EQ(title(C::promptTimeout), "Prompt");
}

TEST(ProfileOutlineTexts, Durations) {
  const std::pair<double, const char*> cases[] = {{0, "0 s"},     {30, "30 s"},     {59.5, "1 min"}, {90, "90 s"},
                                                  {120, "2 min"}, {3600, "60 min"}, {-60, "-60 s"},  {29.4, "29 s"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(ProfileOutline::durationText(seconds), text) << seconds;
  EXPECT_EQ(ProfileOutline::durationText(std::numeric_limits<double>::infinity()), "-- s");
}

class SceneProfilesManagerTest : public ::testing::Test {
 protected:
  SceneProfilesManagerTest() {
    rules.setLink(link);
    rules.receiveSettings(FilterSettings{});
  }
  void makeManagers(const ModuleActivations& stored) {
    ASSERT_TRUE(ModuleActivationsStore(folder / "modules.json", clock).save(stored));
    modules = std::make_unique<ModuleManager>(
        &rules.filterSettings(),
        ModuleManager::Parts{clock,
                             std::make_shared<SystemResolvers>(std::make_shared<FixedSystemResolverSource>()),
                             InboundBlockStore(folder / "inbound-blocks.json", clock),
                             ModuleActivationsStore(folder / "modules.json", clock),
                             nullptr,
                             {},
                             folder / "GeoIP",
                             false,
                             {}});
    profiles = std::make_unique<SceneProfilesManager>(&rules.filterSettings(), modules.get(),
                                                      SceneProfilesStore(folder / "scene-profiles.json", clock));
  }
  std::optional<SceneProfilesState> stored() const {
    return SceneProfilesStore(folder / "scene-profiles.json", clock).load();
  }

  testing::TempFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{760'000'000});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  RulesClient rules{scheduler, clock, std::make_shared<UserDefaults>(folder / "defaults.json", clock)};
  std::shared_ptr<testing::RecordingRulesLink> link = std::make_shared<testing::RecordingRulesLink>();
  std::unique_ptr<ModuleManager> modules;
  std::unique_ptr<SceneProfilesManager> profiles;
};

TEST_F(SceneProfilesManagerTest, LockdownThenHomeEachSendOneWholeRecordAndTheProfileInEffectFollows) {
  makeManagers(record({"trackerBlocker", "inboundFirewall", "dataBudget"}, {"trackerBlocker"}));
  EXPECT_FALSE(fs::exists(folder / "scene-profiles.json")) << "the defaults are not written at start";
  FilterSettings before = rules.settings();
  before.networkLock = true;
  rules.updateSettings(before);
  const std::size_t sent = link->settings.size();

  profiles->apply(shippedProfile("Lockdown").id);
  ASSERT_EQ(link->settings.size(), sent + 1) << "one settings update";
  const FilterSettings lockdown = link->settings.back();
  EXPECT_EQ(lockdown.defaultVerdict, Verdict::deny);
  EXPECT_TRUE(lockdown.travelMode);
  EXPECT_EQ(lockdown.promptTimeout, 30);
  EXPECT_EQ(lockdown.reAskInterval, 300);
  EXPECT_FALSE(lockdown.measureTraffic);
  EXPECT_TRUE(lockdown.blockTrackers);
  EXPECT_TRUE(lockdown.blockInbound);
  EXPECT_TRUE(lockdown.networkLock) << "profiles never touch Network Lock";
  EXPECT_TRUE(modules->isOn(inboundFirewall));
  EXPECT_FALSE(modules->isOn(dataBudget));
  ASSERT_TRUE(profiles->activeProfile());
  EXPECT_EQ(profiles->activeProfile()->name, "Lockdown");
  EXPECT_TRUE(profiles->changes(shippedProfile("Lockdown")).empty());

  profiles->apply(shippedProfile("Home").id);
  ASSERT_EQ(link->settings.size(), sent + 2);
  FilterSettings expected = lockdown;
  expected.defaultVerdict = Verdict::ask;
  expected.travelMode = false;
  expected.promptTimeout = 60;
  expected.blockInbound = false;
  EXPECT_EQ(link->settings.back(), expected) << "exactly the applied settings changed";
  EXPECT_FALSE(modules->isOn(inboundFirewall));
  EXPECT_EQ(profiles->activeProfile()->name, "Home");

  rules.setMeasureTraffic(true);  // a change made elsewhere
  EXPECT_EQ(profiles->activeProfile(), std::nullopt);
  EXPECT_EQ(profiles->changes(shippedProfile("Home")), std::vector<std::string>{"Stops measuring traffic"});
}

TEST_F(SceneProfilesManagerTest, TravelWithMissingModulesTurnsNothingElseOnAndStillCountsAsInEffect) {
  makeManagers(record({"trackerBlocker"}, {"trackerBlocker"}));
  const SceneProfile& travel = shippedProfile("Travel");
  EXPECT_EQ(profiles->missingModules(travel), (std::vector<ModuleID>{dataBudget, inboundFirewall}));
  EXPECT_EQ(profiles->differingColumns(travel), std::set<ProfileColumn>{ProfileColumn::promptTimeout});
  profiles->apply(travel.id);
  EXPECT_FALSE(rules.settings().blockInbound);
  EXPECT_EQ(modules->activations().enabled, std::set<std::string>{"trackerBlocker"});
  EXPECT_EQ(profiles->activeProfile()->name, "Travel");
}

TEST_F(SceneProfilesManagerTest, SavingRenamingDeletingAndRestoringWriteTheFile) {
  makeManagers({});
  int changes = 0;
  QObject::connect(profiles.get(), &SceneProfilesManager::profilesChanged, [&] { ++changes; });
  const SceneProfile first = profiles->saveCurrent(" \n ", "star");
  EXPECT_EQ(first.name, "Profile 5");
  const SceneProfile second = profiles->saveCurrent("Profile 5", "star");
  EXPECT_NE(first.id, second.id);
  EXPECT_EQ(stored()->profiles.size(), 6u);

  profiles->rename(first.id, "   ");
  EXPECT_EQ(profiles->profile(first.id)->name, "Profile 5");
  profiles->rename(first.id, "  Café  ");
  EXPECT_EQ(profiles->profile(first.id)->name, "Café");
  profiles->setSymbol(first.id, "cup.and.saucer");
  EXPECT_EQ(stored()->profiles.at(4).symbol, "cup.and.saucer");

  const Uuid home = shippedProfile("Home").id;
  FilterSettings now = rules.settings();
  now.promptTimeout = 45;
  rules.updateSettings(now);
  profiles->overwrite(home);
  EXPECT_EQ(profiles->profile(home)->name, "Home");
  EXPECT_EQ(profiles->profile(home)->symbol, "house");
  EXPECT_EQ(profiles->profile(home)->settings.promptTimeout, 45);
  EXPECT_TRUE(profiles->profile(home)->enabledModules.empty());

  profiles->remove(home);
  EXPECT_EQ(profiles->profile(home), nullptr);
  const int before = changes;
  profiles->remove(Uuid::random());
  EXPECT_EQ(changes, before) << "nothing removed: no change, but the file is still written";
  profiles->restoreDefaults();
  EXPECT_EQ(profiles->profiles(), SceneProfile::defaults());
  EXPECT_EQ(stored()->profiles, SceneProfile::defaults());

  profiles->setProfiles({});
  EXPECT_EQ(profiles->activeProfile(), std::nullopt);
}

}  // namespace
}  // namespace corvane
