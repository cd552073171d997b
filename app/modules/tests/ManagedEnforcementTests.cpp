// A managed.json in a test folder (its owner this test's user, as the file's owner is a setting):
// what the centre enforces, what it locks, what comes back when the file goes, and what it lists
// as ignored; the override ledger's stored form; the always-on filter's re-enable.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "RecordingRulesLink.hpp"
#include "TempFolder.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/modules/ManagedSettingsCenter.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"
#include "corvane/platform/sim/RecordingSystemUnitServices.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ManagedFile : public ::testing::Test {
 protected:
  ManagedFile() {
    fs::create_directories(folder / "etc");
    fs::permissions(folder / "etc", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    rules->setLink(link);
  }
  fs::path managedFile() const { return folder / "etc" / "managed.json"; }
  void writeManaged(const std::string& text, mode_t mode = 0644) const {
    ASSERT_TRUE(writeFileAtomically(managedFile(), text, mode));
  }
  std::unique_ptr<ManagedSettingsCenter> makeCenter() {
    auto center = std::make_unique<ManagedSettingsCenter>(&rules->filterSettings(), &rules->organizationRulesState(),
                                                          &rules->crashResponseState(), defaults,
                                                          ManagedPreferences(managedFile(), ::geteuid()));
    rules->addSettingsObserver(center.get());
    ManagedSettingsCenter::Watch watch;
    watch.scheduler = scheduler;
    watch.clock = clock;
    watch.watchFiles = false;
    center->start(std::move(watch), false);
    return center;
  }
  static std::string ruleJSON(const char* host) {
    return std::string(R"({"id":"6A1B0000-0000-4000-8000-00000000000)") + host[0] +
           R"(","app":{"any":{}},"host":{"exact":{"_0":")" + host +
           R"("}},"action":"deny","createdAt":"2026-01-01T00:00:00Z","enabled":true})";
  }

  testing::TempFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{790'000'000});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  UserDefaultsPtr defaults = std::make_shared<UserDefaults>(folder / "defaults.json", clock);
  std::unique_ptr<RulesClient> rules = std::make_unique<RulesClient>(scheduler, clock, defaults);
  std::shared_ptr<testing::RecordingRulesLink> link = std::make_shared<testing::RecordingRulesLink>();
};

TEST_F(ManagedFile, ForcedValuesAreEnforcedLockedAndGiveTheUsersOwnBackWhenTheFileGoes) {
  ASSERT_TRUE(defaults->setString("corvane.mode", "simple"));
  FilterSettings own;
  own.defaultVerdict = Verdict::allow;
  own.crashResponse = CrashResponse::keepOpen;
  writeManaged(R"({"Mode": "GEEK", "DefaultVerdict": "deny", "CrashResponse": "block", "Rules": [)" +
               ruleJSON("ads.example") + "]}");
  auto center = makeCenter();
  center->refresh(true);
  EXPECT_EQ(defaults->stringValue("corvane.mode"), "geek");
  ASSERT_EQ(link->organization.size(), 1u);
  EXPECT_EQ(link->organization[0].size(), 1u);
  EXPECT_TRUE(link->settings.empty()) << "the verdict waits for the filter's settings";

  rules->receiveSettings(own);
  EXPECT_EQ(rules->settings().defaultVerdict, Verdict::deny);
  EXPECT_EQ(rules->settings().crashResponse, CrashResponse::block);
  EXPECT_TRUE(isLocked(ManagedControl::interfaceMode, center->settings()));
  EXPECT_TRUE(isLocked(ManagedControl::defaultVerdict, center->settings()));
  EXPECT_TRUE(isLocked(ManagedControl::crashResponse, center->settings()));
  EXPECT_FALSE(isLocked(ManagedControl::protection, center->settings()));
  EXPECT_FALSE(isLocked(ManagedControl::settingsPane, center->settings()));
  EXPECT_EQ(summaryRows(center->settings()), (std::vector<std::pair<std::string, std::string>>{
                                                 {"Interface", "Geek mode"},
                                                 {"Apps without a rule", "Deny"},
                                                 {"If Corvane stops working", "Block everything until Corvane is back"},
                                                 {"Organization rules", "1 rule"}}));

  // The user writes another mode while it is forced: undone at the next enforcement.
  ASSERT_TRUE(defaults->setString("corvane.mode", "simple"));
  center->refresh(true);
  EXPECT_EQ(defaults->stringValue("corvane.mode"), "geek");

  ASSERT_TRUE(removeFile(managedFile()));
  scheduler->advance(ManagedSettingsCenter::tickerInterval);
  EXPECT_EQ(center->settings(), ManagedSettings{});
  EXPECT_EQ(defaults->stringValue("corvane.mode"), "simple");
  EXPECT_EQ(rules->settings().defaultVerdict, Verdict::allow);
  EXPECT_EQ(rules->settings().crashResponse, CrashResponse::keepOpen);
  ASSERT_EQ(link->organization.size(), 2u);
  EXPECT_TRUE(link->organization.back().empty()) << "the organisation's rules go with the file";
  EXPECT_FALSE(defaults->contains(ManagedOverrideLedger::savedKey)) << "every saved value was taken back";
}

TEST_F(ManagedFile, AFileOthersCanWriteIsRefusedAndAMalformedValueIsIgnoredEachListed) {
  writeManaged(R"({"DefaultVerdict": "deny"})", 0666);
  auto center = makeCenter();
  center->refresh(true);
  EXPECT_EQ(center->settings().defaultVerdict, std::nullopt);
  ASSERT_EQ(center->settings().problems.size(), 1u);
  EXPECT_EQ(center->settings().problems[0].key, "managed.json");

  writeManaged(R"({"FilterAlwaysOn": 1, "LockSettings": true})");
  scheduler->advance(ManagedSettingsCenter::tickerInterval);
  EXPECT_FALSE(center->settings().filterAlwaysOn);
  EXPECT_TRUE(center->settings().lockSettings);
  ASSERT_EQ(center->settings().problems.size(), 1u);
  EXPECT_EQ(center->settings().problems[0], (ManagedSettings::Problem{"FilterAlwaysOn", "expected a boolean"}));
  for (ManagedControl control :
       {ManagedControl::settingsPane, ManagedControl::protection, ManagedControl::updateChecks}) {
    EXPECT_TRUE(isLocked(control, center->settings())) << "LockSettings locks every control";
  }
  EXPECT_EQ(summaryRows(center->settings()),
            (std::vector<std::pair<std::string, std::string>>{{"Settings", "Read only"}}));
}

TEST_F(ManagedFile, AnUnchangedFileNotifiesNobodyOnTheTicker) {
  writeManaged(R"({"Rules": []})");
  auto center = makeCenter();
  int changes = 0;
  QObject::connect(center.get(), &ManagedSettingsCenter::settingsChanged, [&] { ++changes; });
  scheduler->advance(ManagedSettingsCenter::tickerInterval);
  scheduler->advance(ManagedSettingsCenter::tickerInterval);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(center->settings().rulesManaged);
  EXPECT_EQ(summaryRows(center->settings()).at(0).second, "0 rules");
}

TEST(ManagedLedger, TheFirstSavedValueWinsAndEveryRestoreTakesItBack) {
  testing::TempFolder folder;
  auto clock = std::make_shared<ManualClock>(Date{790'000'000});
  UserDefaultsPtr defaults = std::make_shared<UserDefaults>(folder / "defaults.json", clock);
  ManagedOverrideLedger ledger(defaults);
  ManagedSettings forced;
  forced.defaultVerdict = Verdict::deny;
  forced.mode = "geek";
  EXPECT_EQ(ledger.resolveDefaultVerdict(forced, Verdict::ask), Verdict::deny);
  EXPECT_EQ(ledger.resolveDefaultVerdict(forced, Verdict::deny), std::nullopt) << "already in force";
  EXPECT_TRUE(ledger.enforceMode(forced));
  EXPECT_EQ(defaults->value(ManagedOverrideLedger::savedKey),
            json::parse(R"({"DefaultVerdict": {"value": "ask"}, "Mode": {}})").value())
      << "the user's value from before the first override; no mode of their own";

  const ManagedSettings none;
  EXPECT_EQ(ledger.resolveDefaultVerdict(none, Verdict::deny), Verdict::ask);
  EXPECT_TRUE(ledger.enforceMode(none));
  EXPECT_FALSE(defaults->contains("corvane.mode"));
  EXPECT_FALSE(defaults->contains(ManagedOverrideLedger::savedKey));
  EXPECT_EQ(ledger.resolveDefaultVerdict(none, Verdict::deny), std::nullopt) << "nothing left to restore";

  // A restored text that is not exact is dropped.
  ASSERT_TRUE(defaults->setValue(ManagedOverrideLedger::savedKey,
                                 json::parse(R"({"DefaultVerdict": {"value": "Ask"}})").value()));
  EXPECT_EQ(ledger.resolveDefaultVerdict(none, Verdict::deny), std::nullopt);
  EXPECT_FALSE(defaults->contains(ManagedOverrideLedger::savedKey));
}

TEST(ManagedLedger, TheEarlierNotedModeIsTakenOverOnce) {
  testing::TempFolder folder;
  auto clock = std::make_shared<ManualClock>(Date{790'000'000});
  UserDefaultsPtr defaults = std::make_shared<UserDefaults>(folder / "defaults.json", clock);
  ASSERT_TRUE(defaults->setString(ManagedOverrideLedger::legacyModeKey, "simple"));
  ASSERT_TRUE(defaults->setString("corvane.mode", "geek"));
  ManagedOverrideLedger ledger(defaults);
  EXPECT_FALSE(defaults->contains(ManagedOverrideLedger::legacyModeKey));
  EXPECT_TRUE(ledger.enforceMode(ManagedSettings{}));
  EXPECT_EQ(defaults->stringValue("corvane.mode"), "simple");
}

TEST_F(ManagedFile, TheAlwaysOnFilterIsSwitchedBackOnAtMostOnceInFiveMinutesAndNeverThroughAPrompt) {
  using Services = RecordingSystemUnitServices;
  auto services = std::make_shared<Services>(scheduler);
  services->setInstalled(
      ContentFilterPreferences{false, ContentFilterProviderConfiguration{true, std::nullopt}, "Corvane"});
  services->script(Services::RequestKind::properties,
                   {Services::FoundProperties{{"quillot.corvane.filter", "1.0", true}}, UnitChangeResult::completed});
  FilterController controller(services, clock, scheduler, "/usr/lib/corvane");
  scheduler->runPending();
  ASSERT_EQ(controller.unitState(), SystemUnitState(SystemUnitState::Case::active));
  ASSERT_FALSE(controller.isFilterEnabled());

  writeManaged(R"({"FilterAlwaysOn": true})");
  bool withoutPrompt = false;
  ManagedSettingsCenter center(&rules->filterSettings(), &rules->organizationRulesState(), &rules->crashResponseState(),
                               defaults, ManagedPreferences(managedFile(), ::geteuid()));
  ManagedSettingsCenter::Watch watch;
  watch.scheduler = scheduler;
  watch.clock = clock;
  watch.controller = &controller;
  watch.reenableWithoutPrompt = [&] { return withoutPrompt; };
  watch.watchFiles = false;
  center.start(std::move(watch), false);
  center.refresh(true);
  EXPECT_EQ(center.reenableAttempts(), 0u) << "switching on would need a password";
  EXPECT_TRUE(isLocked(ManagedControl::protection, center.settings()));

  withoutPrompt = true;
  center.refresh(true);
  EXPECT_EQ(center.reenableAttempts(), 1u);
  // The attempt fails to switch it on (the configuration is put back off by another process).
  scheduler->runPending();
  services->setInstalled(
      ContentFilterPreferences{false, ContentFilterProviderConfiguration{true, std::nullopt}, "Corvane"});
  services->notifyConfigurationChanged();
  scheduler->runPending();
  scheduler->advance(ManagedSettingsCenter::tickerInterval);
  EXPECT_EQ(center.reenableAttempts(), 1u) << "not again within 300 s";
  ASSERT_FALSE(controller.isFilterEnabled());
  scheduler->advance(ManagedSettingsCenter::reenableInterval);
  EXPECT_EQ(center.reenableAttempts(), 2u) << "tried again once 300 s have passed";
  scheduler->runPending();
  EXPECT_TRUE(controller.isFilterEnabled());
  EXPECT_TRUE(services->installed().enabled);
}

TEST(ManagedCentreDemo, InDemoModeNothingIsReadOrStarted) {
  testing::TempFolder folder;
  auto clock = std::make_shared<ManualClock>(Date{790'000'000});
  auto scheduler = std::make_shared<ManualScheduler>(clock);
  ASSERT_TRUE(writeFileAtomically(folder / "managed.json", R"({"Mode": "geek"})", 0644));
  ManagedSettingsCenter center(nullptr, nullptr, nullptr, nullptr,
                               ManagedPreferences(folder / "managed.json", ::geteuid()));
  ManagedSettingsCenter::Watch watch;
  watch.scheduler = scheduler;
  center.start(std::move(watch), true);
  center.start(ManagedSettingsCenter::Watch{scheduler, clock, {}, {}, {}, false}, true);
  EXPECT_EQ(scheduler->activeTimers(), 0u);
  center.refresh(true);
  EXPECT_EQ(center.settings(), ManagedSettings{});
}

}  // namespace
}  // namespace corvane
