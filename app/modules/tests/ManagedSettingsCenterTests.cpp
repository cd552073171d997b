#include "corvane/app/modules/ManagedSettingsCenter.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "RecordingRulesLink.hpp"
#include "TempFolder.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"

namespace corvane {
namespace {

class ManagedSettingsCenterTest : public ::testing::Test {
 protected:
  ManagedSettingsCenterTest() { rules->setLink(link); }

  testing::TempFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{760'000'000});
  UserDefaultsPtr defaults = std::make_shared<UserDefaults>(folder / "defaults.json", clock);
  std::unique_ptr<RulesClient> rules =
      std::make_unique<RulesClient>(std::make_shared<ManualScheduler>(clock), clock, defaults);
  ManagedSettingsCenter center{&rules->filterSettings(), &rules->organizationRulesState(),
                               &rules->crashResponseState()};
  std::shared_ptr<testing::RecordingRulesLink> link = std::make_shared<testing::RecordingRulesLink>();
  std::vector<FilterSettings>& sentSettings = link->settings;
  std::vector<std::vector<Rule>>& sentOrganization = link->organization;
};

TEST_F(ManagedSettingsCenterTest, OrganizationRulesAreSetThenPushed) {
  Rule rule;
  rule.id = Uuid::random();
  rule.app = AppMatcher::signedBy("org.example.chat");
  rule.action = Verdict::deny;
  center.enforceOrganizationRules({rule});
  EXPECT_EQ(rules->organizationRules(), (std::vector<Rule>{rule}));
  EXPECT_EQ(sentOrganization, (std::vector<std::vector<Rule>>{{rule}}));

  center.enforceOrganizationRules({});
  EXPECT_EQ(sentOrganization.size(), 2u) << "an emptied list reaches a filter that had rules";
  EXPECT_TRUE(sentOrganization.back().empty());
}

TEST_F(ManagedSettingsCenterTest, AForcedCrashResponseIsLoggedAndAppliedKeepingTheChoice) {
  ScopedLogCapture capture;
  center.enforceCrashResponse(CrashResponse::block);
  center.enforceCrashResponse(CrashResponse::block);
  ASSERT_EQ(sentSettings.size(), 1u) << "sent only when the settings held another response";
  EXPECT_EQ(sentSettings[0].crashResponse, CrashResponse::block);
  EXPECT_EQ(sentSettings[0].crashResponseChoice, CrashResponseChoice::unset);

  const auto lines = capture.sink().lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].message, "crash response set to block by managed preferences");
  EXPECT_EQ(lines[0].level, LogLevel::info);
  EXPECT_EQ(lines[0].subsystem, "quillot.corvane");

  center.enforceCrashResponse(CrashResponse::keepOpen);
  EXPECT_TRUE(capture.sink().contains("crash response set to keepOpen by managed preferences"));
}

TEST_F(ManagedSettingsCenterTest, NothingHappensOnceTheRulesClientIsGone) {
  rules.reset();
  ScopedLogCapture capture;
  center.enforceCrashResponse(CrashResponse::block);
  center.enforceOrganizationRules({});
  EXPECT_TRUE(capture.sink().lines().empty());
}

// A managed file whose folder cannot be looked into (for the user, an administrator's 0750; here a
// symbolic link that loops, which fails the same way for root) leaves nothing watched there and
// the application running.
TEST_F(ManagedSettingsCenterTest, AManagedFolderThatCannotBeLookedIntoIsNotWatched) {
  std::filesystem::create_directory_symlink(folder / "loop", folder / "loop");
  ManagedSettingsCenter watching{&rules->filterSettings(), &rules->organizationRulesState(),
                                 &rules->crashResponseState(), defaults,
                                 ManagedPreferences(folder / "loop" / "managed.json", 0)};
  ManagedSettingsCenter::Watch watch;
  watch.scheduler = std::make_shared<ManualScheduler>(clock);
  watch.clock = clock;
  watch.defaultsFile = folder / "defaults.json";
  EXPECT_NO_THROW(watching.start(std::move(watch), false));
  EXPECT_TRUE(watching.isStarted());
}

}  // namespace
}  // namespace corvane
