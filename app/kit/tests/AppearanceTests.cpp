// The appearance: the mapping from the portal's values, the setting and the environment override
// to dark, increased contrast and reduced motion, and the Appearance object that follows them.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "TempFolder.hpp"
#include "corvane/app/kit/Appearance.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane {
namespace {

struct Row {
  const char* what;
  const char* environment;
  PortalAppearance portal;
  AppearanceSetting setting;
  AppearanceValues expected;
};

TEST(AppearanceRules, EachValueComesFromTheFirstSourceWithASay) {
  const Row rows[] = {
      {"nothing anywhere: light, normal, motion", "", {}, {}, {false, false, false}},
      {"portal prefers dark", "", {1u, {}, {}}, {}, {true, false, false}},
      {"portal prefers light over a dark setting", "", {2u, {}, {}}, {"dark", {}, {}}, {false, false, false}},
      {"portal has no preference: the setting decides", "", {0u, {}, {}}, {"dark", {}, {}}, {true, false, false}},
      {"an unknown scheme has no say", "", {7u, {}, {}}, {"dark", {}, {}}, {true, false, false}},
      {"setting light", "", {}, {"light", {}, {}}, {false, false, false}},
      {"setting system has no say", "", {}, {"system", {}, {}}, {false, false, false}},
      {"portal high contrast", "", {{}, 1u, {}}, {}, {false, true, false}},
      {"portal normal contrast over the setting", "", {{}, 0u, {}}, {{}, true, {}}, {false, false, false}},
      {"setting increased contrast", "", {}, {{}, true, {}}, {false, true, false}},
      {"portal reduced motion", "", {{}, {}, 1u}, {}, {false, false, true}},
      {"portal full motion over the setting", "", {{}, {}, 0u}, {{}, {}, true}, {false, false, false}},
      {"setting reduce motion", "", {}, {{}, {}, true}, {false, false, true}},
      {"override dark over a light portal", "dark", {2u, {}, {}}, {}, {true, false, false}},
      {"override light over a dark portal", "light", {1u, 1u, {}}, {}, {false, true, false}},
      {"override all three", "dark, contrast,reduce-motion", {2u, 0u, 0u}, {}, {true, true, true}},
      {"override back to normal", "normal-contrast,motion", {1u, 1u, 1u}, {}, {true, false, false}},
      {"unknown words are ignored", "sepia,,  ", {1u, {}, {}}, {}, {true, false, false}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(resolveAppearance(parseAppearanceOverride(row.environment), row.portal, row.setting), row.expected)
        << row.what;
  }
}

class FakePortal : public AppearanceSource {
 public:
  PortalAppearance values;
  PortalAppearance read() const override { return values; }
  void change(PortalAppearance next) {
    values = next;
    Q_EMIT changed();
  }
};

TEST(Appearance, FollowsThePortalAndSignalsOnlyOnChange) {
  FakePortal portal;
  Appearance appearance({&portal, nullptr, [] { return std::optional<std::string>(); }});
  EXPECT_FALSE(appearance.dark());
  QSignalSpy dark(&appearance, &Appearance::darkChanged);
  QSignalSpy contrast(&appearance, &Appearance::increasedContrastChanged);
  QSignalSpy changed(&appearance, &Appearance::changed);
  portal.change({1u, {}, {}});
  EXPECT_TRUE(appearance.dark());
  EXPECT_EQ(dark.count(), 1);
  EXPECT_EQ(contrast.count(), 0);
  portal.change({1u, {}, {}});
  EXPECT_EQ(changed.count(), 1);
  portal.change({1u, 1u, 1u});
  EXPECT_TRUE(appearance.increasedContrast());
  EXPECT_TRUE(appearance.reduceMotion());
  EXPECT_EQ(changed.count(), 2);
}

TEST(Appearance, ReadsTheSettingAndTheEnvironment) {
  testing::TempFolder folder;
  auto defaults = std::make_shared<UserDefaults>(folder.path() / "defaults.json", std::make_shared<ManualClock>());
  ASSERT_TRUE(defaults->setString(appearanceKey, "dark"));
  ASSERT_TRUE(defaults->setBool(reduceMotionKey, true));
  std::optional<std::string> environment;
  Appearance appearance({nullptr, defaults, [&environment] { return environment; }});
  EXPECT_TRUE(appearance.dark());
  EXPECT_TRUE(appearance.reduceMotion());
  environment = "light";
  appearance.refresh();
  EXPECT_FALSE(appearance.dark());
  EXPECT_TRUE(appearance.reduceMotion());
}

TEST(Appearance, AForcedValueHoldsUntilReleased) {
  FakePortal portal;
  portal.values = {1u, {}, {}};
  Appearance appearance({&portal, nullptr, [] { return std::optional<std::string>(); }});
  ASSERT_TRUE(appearance.dark());
  appearance.force(AppearanceValues{.dark = false, .increasedContrast = true});
  portal.change({1u, 0u, {}});
  EXPECT_FALSE(appearance.dark());
  EXPECT_TRUE(appearance.increasedContrast());
  appearance.force(std::nullopt);
  EXPECT_TRUE(appearance.dark());
  EXPECT_FALSE(appearance.increasedContrast());
}

}  // namespace
}  // namespace corvane
