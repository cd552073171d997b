// The managed-settings centre's enforcement of the mode and the default verdict.

#include "corvane/shared/managed/ManagedSettings.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "RecordingRulesLink.hpp"
#include "TempFolder.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/modules/ManagedSettingsCenter.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

TEST(ManagedSettingsCenter, AForcedModeReplacesTheUsersUntilTheProfileStops) {
  testing::TempFolder folder;
  const auto clock = std::make_shared<ManualClock>(Date{760'000'000});
  const UserDefaultsPtr defaults = std::make_shared<UserDefaults>(folder / "defaults.json", clock);
  RulesClient rules(std::make_shared<ManualScheduler>(clock), clock, defaults);
  ManagedSettingsCenter center(&rules.filterSettings(), &rules.organizationRulesState(), &rules.crashResponseState(),
                               defaults);
  int written = 0;
  QObject::connect(&center, &ManagedSettingsCenter::interfaceModeWritten, [&] { ++written; });

  for (const std::optional<std::string>& own : {std::optional<std::string>("simple"), std::optional<std::string>()}) {
    SCOPED_TRACE(own.value_or("no value of the user's"));
    if (own) {
      ASSERT_TRUE(defaults->setString("corvane.mode", *own));
    } else {
      ASSERT_TRUE(defaults->remove("corvane.mode"));
    }
    ManagedSettings forced;
    forced.mode = "geek";
    center.apply(forced);
    center.enforce();
    center.enforce();
    EXPECT_EQ(defaults->stringValue("corvane.mode"), "geek");
    center.apply(ManagedSettings{});
    center.enforce();
    EXPECT_EQ(defaults->stringValue("corvane.mode"), own) << "the user's own value back, or none";
  }
  EXPECT_EQ(written, 4);
}

TEST(ManagedSettingsCenter, TheManagedDefaultVerdictIsAppliedOnceTheFilterSettingsAreKnown) {
  testing::TempFolder folder;
  const auto clock = std::make_shared<ManualClock>(Date{760'000'000});
  const UserDefaultsPtr defaults = std::make_shared<UserDefaults>(folder / "defaults.json", clock);
  RulesClient rules(std::make_shared<ManualScheduler>(clock), clock, defaults);
  auto link = std::make_shared<testing::RecordingRulesLink>();
  const std::vector<FilterSettings>& sent = link->settings;
  rules.setLink(link);
  ManagedSettingsCenter center(&rules.filterSettings(), &rules.organizationRulesState(), &rules.crashResponseState(),
                               defaults);
  ManagedSettings forced;
  forced.defaultVerdict = Verdict::deny;
  int changes = 0;
  QObject::connect(&center, &ManagedSettingsCenter::settingsChanged, [&] { ++changes; });
  center.apply(forced);
  center.apply(forced);
  EXPECT_EQ(changes, 1);
  center.enforce();
  EXPECT_TRUE(sent.empty()) << "the filter's settings are not known yet";
  center.reapply(FilterSettings{});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].defaultVerdict, Verdict::deny);
}

}  // namespace
}  // namespace corvane
