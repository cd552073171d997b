// The mode switch: its segments, sizes and texts; a click stores the mode for everyone bound to
// it, a click on the selected segment or on a disabled switch writes nothing.

#include "corvane/app/shell/ModeSwitch.hpp"

#include <gtest/gtest.h>

#include <QVariantMap>

#include "TempFolder.hpp"

#include "corvane/platform/Clock.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane {
namespace {

struct ModeSwitchTest : ::testing::Test {
  testing::TempFolder folder;
  UserDefaultsPtr defaults = std::make_shared<UserDefaults>(folder / "defaults.json", std::make_shared<ManualClock>());
  InterfaceSettings interface { defaults };
};

TEST_F(ModeSwitchTest, SegmentsSizesAndTexts) {
  ModeSwitchModel regular(&interface, false);
  ModeSwitchModel compact(&interface, true);
  EXPECT_EQ(regular.height(), 26);
  EXPECT_EQ(regular.iconSize(), 10);
  EXPECT_EQ(regular.textSize(), 12);
  EXPECT_EQ(compact.height(), 22);
  EXPECT_EQ(compact.iconSize(), 9);
  EXPECT_EQ(compact.textSize(), 11);
  EXPECT_EQ(regular.helpText(), "Simple shows the essentials. Geek shows the instruments.");
  EXPECT_EQ(regular.accessibilityLabel(), "Interface mode");
  const QVariantList segments = regular.segments();
  ASSERT_EQ(segments.size(), 2);
  EXPECT_EQ(segments[0].toMap()["title"].toString(), "Simple");
  EXPECT_EQ(segments[0].toMap()["symbol"].toString(), "circle.grid.2x1");
  EXPECT_EQ(segments[1].toMap()["title"].toString(), "Geek");
  EXPECT_EQ(segments[1].toMap()["symbol"].toString(), "slider.horizontal.3");
  EXPECT_TRUE(segments[0].toMap()["selected"].toBool()) << "no stored value: simple";
  EXPECT_FALSE(segments[1].toMap()["selected"].toBool());
}

TEST_F(ModeSwitchTest, AClickStoresTheModeForEveryoneAndTheSelectedSegmentWritesNothing) {
  ModeSwitchModel sidebar(&interface, false);
  ModeSwitchModel settings(&interface, true);
  int redraws = 0;
  QObject::connect(&settings, &ModeSwitchModel::selectionChanged, [&] { ++redraws; });

  sidebar.choose(0);
  EXPECT_FALSE(defaults->contains("corvane.mode")) << "the selected segment writes nothing";
  EXPECT_EQ(redraws, 0);

  sidebar.choose(1);
  EXPECT_EQ(defaults->stringValue("corvane.mode"), "geek");
  EXPECT_EQ(settings.selectedIndex(), 1) << "the other switch follows at once";
  EXPECT_EQ(redraws, 1);
  InterfaceSettings relaunched(defaults);
  EXPECT_EQ(relaunched.mode(), UIMode::geek) << "kept across launches";
}

TEST_F(ModeSwitchTest, ADisabledSwitchIgnoresClicks) {
  ModeSwitchModel sidebar(&interface, false);
  sidebar.setEnabled(false);
  sidebar.choose(1);
  EXPECT_EQ(interface.mode(), UIMode::simple);
  EXPECT_FALSE(defaults->contains("corvane.mode"));
  sidebar.choose(7);
  sidebar.setEnabled(true);
  sidebar.choose(-1);
  EXPECT_EQ(interface.mode(), UIMode::simple);
}

TEST_F(ModeSwitchTest, AnUnknownStoredModeOrStyleReadsAsTheDefault) {
  ASSERT_TRUE(defaults->setString("corvane.mode", "expert"));
  ASSERT_TRUE(defaults->setString("corvane.uiStyle", "neon"));
  InterfaceSettings stored(defaults);
  EXPECT_EQ(stored.mode(), UIMode::simple);
  EXPECT_EQ(stored.style(), UIStyle::classic);
}

}  // namespace
}  // namespace corvane
