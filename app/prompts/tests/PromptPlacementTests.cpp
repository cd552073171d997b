// Where the floating prompt goes and how it grows out of the tray icon (Qt's y counts down).

#include <gtest/gtest.h>

#include "corvane/app/prompts/PromptPlacement.hpp"

namespace corvane {
namespace {

using namespace prompt;

TEST(PromptPlacement, TargetFrameIsCentred48BelowTheTopOfTheAvailableArea) {
  struct Case {
    QSizeF content;
    std::optional<QRectF> available;
    QRectF frame;
  };
  const Case cases[] = {
      {{480, 300}, QRectF(0, 27, 1920, 1053), QRectF(720, 75, 480, 300)},
      {{480, 300}, QRectF(1920, 0, 1280, 1024), QRectF(2320, 48, 480, 300)},  // a second screen to the right
      {{480, 300}, QRectF(0, 0, 1001, 700), QRectF(261, 48, 480, 300)},       // 260.5 rounds away from zero
      {{480, 300}, std::nullopt, QRectF(0, 0, 480, 300)},
  };
  for (const Case& c : cases) EXPECT_EQ(targetFrame(c.content, c.available), c.frame);
}

TEST(PromptPlacement, AnchorIsTheWidestTrayIconAtTheTopElseTheFallbackPoint) {
  const QRectF screen(0, 0, 1920, 1080);
  struct Case {
    std::vector<QRectF> icons;
    std::optional<QRectF> screen;
    std::optional<QPointF> anchor;
  };
  const Case cases[] = {
      {{QRectF(1800, 0, 24, 24)}, screen, QPointF(1812, 12)},
      {{QRectF(1700, 2, 24, 22), QRectF(1760, 0, 40, 24), QRectF(1820, 1, 40, 24)}, screen, QPointF(1780, 12)},
      {{QRectF(1800, 4, 24, 24)}, screen, QPointF(1800, 12)},     // 4 from the top is too far: fallback
      {{QRectF(1800, 0, 8, 24)}, screen, QPointF(1800, 12)},      // too narrow
      {{QRectF(1800, 1056, 24, 24)}, screen, QPointF(1800, 12)},  // a tray at the bottom
      {{}, screen, QPointF(1800, 12)},
      {{QRectF(1800, 0, 24, 24)}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(statusItemAnchor(c.icons, c.screen), c.anchor);
}

TEST(PromptPlacement, RevealJoinsTheFinalFrameWithTheSquareAroundTheAnchor) {
  const RevealGeometry grow = revealGeometry(QRectF(720, 48, 480, 300), QPointF(1812, 12));
  EXPECT_EQ(grow.window, QRectF(720, -12, 1116, 360));
  EXPECT_EQ(grow.contentOffset, QPointF(0, 60));
  EXPECT_DOUBLE_EQ(grow.anchor.x(), (1812.0 - 720) / 480);
  EXPECT_DOUBLE_EQ(grow.anchor.y(), (12.0 - 48) / 300) << "above the content: negative";

  const RevealGeometry inside = revealGeometry(QRectF(100, 100, 480, 300), QPointF(300, 200));
  EXPECT_EQ(inside.window, QRectF(100, 100, 480, 300));
  EXPECT_EQ(inside.contentOffset, QPointF(0, 0));
}

TEST(PromptPlacement, MeasuredSizeAndSizeReports) {
  EXPECT_EQ(measuredSize(312, QSizeF(480, 200)), QSizeF(480, 312));
  EXPECT_EQ(measuredSize(10, QSizeF(480, 200)), QSizeF(480, 200));
  EXPECT_EQ(measuredSize(0, QSizeF(480, 10)), QSizeF(480, 280));

  const QSizeF current(480, 300);
  EXPECT_FALSE(acceptsResize(current, QSizeF(480, 300.5)));
  EXPECT_TRUE(acceptsResize(current, QSizeF(480, 300.6)));
  EXPECT_TRUE(acceptsResize(current, QSizeF(479.4, 300)));
  EXPECT_FALSE(acceptsResize(current, QSizeF(1, 320)));
  EXPECT_FALSE(acceptsResize(current, QSizeF(480, 1)));
}

}  // namespace
}  // namespace corvane
