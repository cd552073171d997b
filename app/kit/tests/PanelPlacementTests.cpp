// The tray panel's place: under the tray icon, above it when the icon sits low, inside the
// available area, at the top right without the icon's geometry. Qt's y axis counts downwards.

#include <gtest/gtest.h>

#include "corvane/app/kit/PanelPlacement.hpp"

namespace corvane {
namespace {

struct Row {
  const char* what;
  QSize panel;
  std::optional<QRect> icon;
  QRect available;
  QRect expected;
};

TEST(PanelPlacement, Table) {
  const QRect screen(0, 28, 1920, 1052);  // a top bar of 28 pixels
  const Row rows[] = {
      {"under an icon in the top bar, centred on it",
       {360, 480},
       QRect(1500, 2, 24, 24),
       screen,
       QRect(1331, 30, 360, 480)},
      {"under an icon near the right edge: pushed left to fit",
       {360, 480},
       QRect(1890, 2, 24, 24),
       screen,
       QRect(1560, 30, 360, 480)},
      {"under an icon near the left edge: pushed right to fit",
       {360, 480},
       QRect(4, 2, 24, 24),
       screen,
       QRect(0, 30, 360, 480)},
      {"an icon low on the screen: above it",
       {360, 480},
       QRect(1800, 900, 24, 24),
       QRect(0, 0, 1920, 1040),
       QRect(1560, 900 - 4 - 480, 360, 480)},
      {"an icon in a bottom task bar outside the area: above it, on the area's edge",
       {360, 480},
       QRect(1800, 1050, 24, 24),
       QRect(0, 0, 1920, 1040),
       QRect(1560, 1040 - 480, 360, 480)},
      {"no icon geometry: top right of the available area",
       {360, 480},
       std::nullopt,
       screen,
       QRect(1920 - 8 - 360, 28 + 8, 360, 480)},
      {"an empty icon geometry counts as none", {360, 480}, QRect(), screen, QRect(1552, 36, 360, 480)},
      {"a second screen to the right",
       {300, 200},
       QRect(2500, 0, 22, 22),
       QRect(1920, 22, 1280, 1002),
       QRect(2360, 26, 300, 200)},
      {"a panel taller than the area is cut to it",
       {300, 2000},
       QRect(100, 2, 24, 24),
       QRect(0, 28, 800, 572),
       QRect(0, 28, 300, 572)},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(placePanel(row.panel, row.icon, row.available), row.expected) << row.what;
  }
}

}  // namespace
}  // namespace corvane
