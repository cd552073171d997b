// The General pane with what the organisation forces: the managed section shows inside the pane
// with its forced values and the "Ignored" row, goes when nothing is managed, and comes back.

#include <gtest/gtest.h>

#include <QQuickItem>

#include "SettingsTestSupport.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/modules/ManagedSettingsSectionModel.hpp"
#include "corvane/app/settings/SettingsViewModel.hpp"

namespace corvane {
namespace {

TEST(GeneralPaneManaged, TheForcedValuesAndTheIgnoredRowShowInsideThePaneAndFollowTheModel) {
  testing::FakeSettingsEnvironment env;
  SettingsViewModel model{&env};
  ManagedSettingsSectionModel managed(&env.managedCenter);
  ManagedSettings forced;
  forced.lockSettings = true;
  forced.problems = {{"Mode", "expected \"simple\" or \"geek\""}};
  env.managedCenter.apply(forced);
  ASSERT_TRUE(managed.shown());

  testing::ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Settings", "GeneralSettingsPane",
                        {{"model", QVariant::fromValue(&model)}, {"managedSettings", QVariant::fromValue(&managed)}}));
  view.window()->resize(900, 1200);
  view.root()->setProperty("width", 900);
  view.settle();
  const auto shown = [&](const char* name) {
    auto* item = view.find<QQuickItem>(name);
    return item && item->isVisible() && item->height() > 0;
  };
  EXPECT_TRUE(shown("managedSettingsSection"));
  EXPECT_TRUE(shown("managedIgnored"));

  env.managedCenter.apply(ManagedSettings{});
  view.settle();
  EXPECT_FALSE(shown("managedSettingsSection"));

  env.managedCenter.apply(forced);
  view.settle();
  EXPECT_TRUE(shown("managedSettingsSection"));
  EXPECT_TRUE(shown("managedIgnored"));
}

}  // namespace
}  // namespace corvane
