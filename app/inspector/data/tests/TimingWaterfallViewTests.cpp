// The timing waterfall's marks in a bar area (table cases) and the view that draws them.

#include <gtest/gtest.h>

#include <QQuickItem>

#include "QtTestSupport.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/inspector/data/TimingWaterfallLayout.hpp"
#include "corvane/app/inspector/data/TimingWaterfallViewModel.hpp"
#include "corvane/app/kit/BrandColors.hpp"

namespace corvane {
namespace {

using Phase = TimingWaterfall::Phase;

int countNamed(QQuickItem* item, const QString& name) {
  int count = item->objectName() == name ? 1 : 0;
  for (QQuickItem* child : item->childItems()) count += countNamed(child, name);
  return count;
}

TEST(TimingWaterfallLayout, BarsKeepTwoPointsAndEndInsideTicksStayHalfAPointInside) {
  // Axis 0..1 s (step 0.5) over 200 points.
  // Made by hand: a finished waterfall's axis always reaches past its last bar.
  TimingWaterfall w;
  w.segments = {{Phase::connect, 0, 0.0001},
                {Phase::tls, 0.5, 0.25},
                {Phase::wait, 0.5, std::nullopt},
                {Phase::download, 1.0, 1e-6}};
  w.total = 1.0;
  w.axis = TimingAxis::forTotal(1.0);
  const std::vector<WaterfallBar> bars = waterfallBars(w, 200, 20, 10);
  ASSERT_EQ(bars.size(), 3u) << "a phase without duration has a row but no bar";
  EXPECT_EQ(bars[0].row, 0);
  EXPECT_DOUBLE_EQ(bars[0].width, 2) << "a very short phase is drawn 2 points wide";
  EXPECT_DOUBLE_EQ(bars[0].y, 5);
  EXPECT_DOUBLE_EQ(bars[1].x, 100);
  EXPECT_DOUBLE_EQ(bars[1].width, 50);
  EXPECT_DOUBLE_EQ(bars[1].y, 25);
  EXPECT_EQ(bars[2].row, 3);
  EXPECT_DOUBLE_EQ(bars[2].x, 198) << "a phase at the axis end ends at the right edge";
  EXPECT_DOUBLE_EQ(bars[2].width, 2);

  const std::vector<WaterfallTick> ticks = waterfallTicks(w.axis, 200);
  ASSERT_EQ(ticks.size(), 3u);
  EXPECT_DOUBLE_EQ(ticks[0].lineX, 0.5);
  EXPECT_DOUBLE_EQ(ticks[1].lineX, 100);
  EXPECT_DOUBLE_EQ(ticks[2].lineX, 199.5);
  EXPECT_EQ(ticks[0].anchor, WaterfallTick::Anchor::leading);
  EXPECT_EQ(ticks[1].anchor, WaterfallTick::Anchor::centre);
  EXPECT_EQ(ticks[2].anchor, WaterfallTick::Anchor::trailing);
  EXPECT_EQ(ticks[2].label, "1000 ms");

  struct Position {
    double seconds;
    double x;
  };
  for (const Position& p : std::vector<Position>{{-1, 0}, {0.25, 50}, {5, 200}, {std::nan(""), 0}}) {
    EXPECT_DOUBLE_EQ(waterfallPosition(w.axis, p.seconds, 200), p.x) << p.seconds;
  }
  EXPECT_DOUBLE_EQ(waterfallPosition(TimingAxis{}, 0.5, 200), 0) << "no ticks";
  EXPECT_DOUBLE_EQ(waterfallTotalWidth(TimingWaterfall::finishing({}, 0), 200), 1) << "a zero total";
  EXPECT_EQ(waterfallNotes({"HTTP/2.", "Reused."}), "HTTP/2.  Reused.");
}

TEST(TimingWaterfallLayout, ATicksLabelStartsEndsOrCentresOnItsPlace) {
  EXPECT_DOUBLE_EQ(TimingWaterfallViewModel::labelShift(WaterfallTick::Anchor::leading), 0);
  EXPECT_DOUBLE_EQ(TimingWaterfallViewModel::labelShift(WaterfallTick::Anchor::centre), 0.5);
  EXPECT_DOUBLE_EQ(TimingWaterfallViewModel::labelShift(WaterfallTick::Anchor::trailing), 1);
}

TEST(TimingWaterfallLayout, EachPhaseBarHasItsToneAndAlpha) {
  struct Case {
    Phase phase;
    WaterfallBarLook look;
  } const cases[] = {
      {Phase::dns, {Tone::Accent, 0.35}}, {Phase::connect, {Tone::Accent, 0.60}},
      {Phase::tls, {Tone::Accent}},       {Phase::send, {Tone::SecondaryMark, 0.45}},
      {Phase::wait, {Tone::AmberMark}},   {Phase::download, {Tone::SecondaryMark}},
  };
  for (const Case& c : cases) EXPECT_EQ(waterfallBarLook(c.phase), c.look) << rawValue(c.phase);
}

TEST(TimingWaterfallView, RowsBarsTotalAndNotesAsTheModelGivesThem) {
  TimingWaterfallViewModel model;
  model.show(TimingWaterfall::of(SessionTiming{0.020, std::nullopt, std::nullopt, std::nullopt, 0.150}));
  testing::ViewHarness view;
  ASSERT_TRUE(view.load(QStringLiteral("Corvane.Inspector.Data"), QStringLiteral("TimingWaterfallView"),
                        {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)}}));
  auto* root = qobject_cast<QQuickItem*>(view.root());
  ASSERT_NE(root, nullptr);
  root->setWidth(400);
  view.settle();
  EXPECT_EQ(countNamed(root, QStringLiteral("waterfallRow")), 5);
  EXPECT_EQ(countNamed(root, QStringLiteral("waterfallTick")), 4);
  EXPECT_NE(view.find(QStringLiteral("waterfallBar_connect")), nullptr);
  EXPECT_EQ(view.find(QStringLiteral("waterfallBar_tls")), nullptr);
  EXPECT_FALSE(view.property(QStringLiteral("waterfallNotes"), "visible").toBool());
  // The connect bar: 0.020 of a 0.150 axis over the bar area (400 - 132 - 12 points).
  EXPECT_NEAR(view.property(QStringLiteral("waterfallBar_connect"), "width").toDouble(), 256 * 0.020 / 0.150, 1e-6);
  // The bar takes its phase's tone at its alpha.
  QColor connect = brandColor(BrandColor::accent, false);
  connect.setAlphaF(0.60f);
  EXPECT_EQ(view.property(QStringLiteral("waterfallBar_connect"), "color").value<QColor>(), connect);
  EXPECT_DOUBLE_EQ(view.property(QStringLiteral("waterfallBars"), "height").toDouble(), 100);

  model.show(TimingWaterfall::finishing({}, 0), {"Reused connection."});
  view.settle();
  EXPECT_EQ(countNamed(root, QStringLiteral("waterfallRow")), 0);
  EXPECT_TRUE(view.property(QStringLiteral("waterfallNotes"), "visible").toBool());
  EXPECT_EQ(model.totalText(), QStringLiteral("-"));
  EXPECT_DOUBLE_EQ(view.property(QStringLiteral("waterfallTotalLine"), "width").toDouble(), 1);
}

}  // namespace
}  // namespace corvane
