// The widget's views offscreen: what each size shows live and off, the rows and their bars, the
// spoken labels, and the colours of each scheme.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSignalSpy>
#include <memory>

#include "QtTestSupport.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/kit/Appearance.hpp"
#include "corvane/widget/TrafficWidgetModel.hpp"

namespace corvane {
namespace {

TrafficEntry liveEntry(std::size_t programs) {
  TrafficSnapshot s;
  s.generatedAt = Date{800'000'000};
  s.upBytesPerSecond = 20 * 1024;
  s.downBytesPerSecond = 1536;
  const char* names[] = {"Firefox", "Thunderbird", "apt", "curl", "syncthing"};
  for (std::size_t i = 0; i < programs; ++i) {
    s.topApps.push_back({names[i], std::nullopt, std::string("/usr/bin/") + names[i], 1024.0 * (5 - i), 0});
  }
  return {s.generatedAt, s, true};
}

// The model outlives the view that binds to it.
struct ShownView {
  std::unique_ptr<TrafficWidgetModel> held;
  testing::ViewHarness view;
  TrafficWidgetModel& model;

  ShownView() : model(*(held = std::make_unique<TrafficWidgetModel>(&view.appearance()))) {}

  bool load(const TrafficEntry& entry, TrafficWidgetModel::Family family) {
    model.setEntry(entry);
    model.setFamily(family);
    const bool loaded = view.load(QStringLiteral("Corvane.Widget"), QStringLiteral("TrafficWidgetView"),
                                  {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)}});
    view.settle();
    return loaded;
  }
  bool visible(const char* name) const {
    auto* item = view.find(QString::fromLatin1(name));
    return item != nullptr && item->isVisible();
  }
};

TEST(TrafficWidgetView, TheSmallSizeShowsTheRatesAndNoPrograms) {
  ShownView shown;
  ASSERT_TRUE(shown.load(liveEntry(3), TrafficWidgetModel::Family::Small));
  EXPECT_TRUE(shown.visible("smallRates"));
  EXPECT_FALSE(shown.visible("smallOffState"));
  EXPECT_FALSE(shown.visible("mediumTrafficView"));
  EXPECT_EQ(shown.view.property(QStringLiteral("downRateNumber"), "text").toString(), QStringLiteral("1.5"));
  EXPECT_EQ(shown.view.property(QStringLiteral("downRateUnit"), "text").toString(), QStringLiteral("KB/s"));
  EXPECT_EQ(shown.view.property(QStringLiteral("downRate"), "accessibleLabel").toString(),
            QStringLiteral("Down 1.5 KB/s"));
  EXPECT_EQ(shown.view.property(QStringLiteral("upRateNumber"), "text").toString(), QStringLiteral("20.0"));
  EXPECT_EQ(shown.view.property(QStringLiteral("trafficWidgetView"), "width").toInt(), 170);
  EXPECT_EQ(shown.view.property(QStringLiteral("trafficWidgetView"), "height").toInt(), 170);
  EXPECT_TRUE(shown.view.warnings().isEmpty()) << shown.view.warnings().join('\n').toStdString();
}

TEST(TrafficWidgetView, TheMediumSizeShowsTheFirstThreeProgramsWithTheirShares) {
  ShownView shown;
  ASSERT_TRUE(shown.load(liveEntry(5), TrafficWidgetModel::Family::Medium));
  EXPECT_EQ(shown.view.property(QStringLiteral("trafficWidgetView"), "width").toInt(), 364);
  EXPECT_TRUE(shown.visible("mediumLive"));
  EXPECT_TRUE(shown.visible("mediumRule"));
  EXPECT_FALSE(shown.visible("noApps"));
  EXPECT_EQ(shown.model.apps()->count(), 3);
  ASSERT_NE(shown.view.findObject(QStringLiteral("appRow-/usr/bin/Firefox")), nullptr);
  ASSERT_NE(shown.view.findObject(QStringLiteral("appRow-/usr/bin/apt")), nullptr);
  EXPECT_EQ(shown.view.findObject(QStringLiteral("appRow-/usr/bin/curl")), nullptr) << "the fourth is left out";
  // Firefox moves 5 KiB/s of 21.5 KiB/s.
  auto* firefox = shown.view.find(QStringLiteral("appRow-/usr/bin/Firefox"));
  ASSERT_NE(firefox, nullptr);
  auto* fill = firefox->findChild<QQuickItem*>(QStringLiteral("shareFill"));
  auto* track = firefox->findChild<QQuickItem*>(QStringLiteral("shareTrack"));
  ASSERT_NE(fill, nullptr);
  ASSERT_NE(track, nullptr);
  EXPECT_GT(track->width(), 100);
  EXPECT_NEAR(fill->width(), track->width() * 5.0 / 21.5, 0.5);
  EXPECT_EQ(firefox->property("accessibleLabel").toString(), QStringLiteral("Firefox, 5.0 KB/s"));
  EXPECT_TRUE(shown.view.warnings().isEmpty()) << shown.view.warnings().join('\n').toStdString();
}

TEST(TrafficWidgetView, NoProgramsSaysSoInTheMediumSize) {
  ShownView shown;
  ASSERT_TRUE(shown.load(liveEntry(0), TrafficWidgetModel::Family::Medium));
  EXPECT_TRUE(shown.visible("noApps"));
  EXPECT_TRUE(shown.visible("mediumRates"));
  EXPECT_TRUE(shown.visible("mediumRule"));
}

TEST(TrafficWidgetView, AnEntryThatIsNotFreshIsTheOffStateInBothSizes) {
  TrafficEntry stale = liveEntry(3);
  stale.fresh = false;
  for (auto family : {TrafficWidgetModel::Family::Small, TrafficWidgetModel::Family::Medium}) {
    ShownView shown;
    ASSERT_TRUE(shown.load(stale, family));
    const bool small = family == TrafficWidgetModel::Family::Small;
    EXPECT_EQ(shown.visible("smallOffState"), small);
    EXPECT_EQ(shown.visible("mediumOffState"), !small);
    EXPECT_FALSE(shown.visible("smallRates"));
    EXPECT_FALSE(shown.visible("mediumLive"));
    EXPECT_EQ(shown.model.apps()->count(), 0);
    auto* detail = shown.view.find(small ? QStringLiteral("smallOffState") : QStringLiteral("mediumOffState"));
    ASSERT_NE(detail, nullptr);
    auto* text = detail->findChild<QQuickItem*>(QStringLiteral("offDetail"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->property("text").toString(), QStringLiteral("Turn on Measure traffic volume in Corvane settings."));
    EXPECT_FALSE(text->property("truncated").toBool()) << "the advice wraps and is never cut";
    if (small) {
      EXPECT_GT(text->property("lineCount").toInt(), 1) << "the small size wraps it";
    }
  }
}

TEST(TrafficWidgetModel, ChangesSignalOnlyWhenTheFaceChangesAndFollowTheScheme) {
  testing::ViewHarness view;
  TrafficWidgetModel model(&view.appearance());
  QSignalSpy face(&model, &TrafficWidgetModel::faceChanged);
  QSignalSpy colors(&model, &TrafficWidgetModel::colorsChanged);
  model.setEntry(liveEntry(2));
  TrafficEntry later = liveEntry(2);
  later.date = later.date + 4;
  model.setEntry(later);
  EXPECT_EQ(face.count(), 1) << "a later entry with the same figures changes nothing shown";
  EXPECT_EQ(model.accent(), QColor(24, 95, 165));
  EXPECT_EQ(model.shareFill(), QColor(155, 187, 217));
  view.setAppearance(AppearanceValues{.dark = true});
  EXPECT_EQ(colors.count(), 1);
  EXPECT_EQ(model.accent(), QColor(59, 130, 196));
  EXPECT_EQ(model.shareTrack(), QColor(13, 15, 18));
  EXPECT_NEAR(model.divider().alphaF(), 0.07, 0.005);
}

}  // namespace
}  // namespace corvane
