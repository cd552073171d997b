// The crash guard's alert: its model's symbols by style and its one choice, and the view loaded
// offscreen showing the texts and handing clicks and keys to the model.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSignalSpy>

#include "ViewHarness.hpp"
#include "corvane/app/shell/CrashGuard.hpp"
#include "corvane/app/shell/NoticeAlertModel.hpp"

namespace corvane {
namespace {

TEST(NoticeAlertModelTest, TheStyleGivesTheSymbolAndToneAndOnlyOneChoiceCounts) {
  EXPECT_EQ(noticeAlertSymbol(NoticeAlert::Style::warning), "exclamationmark.triangle");
  EXPECT_EQ(noticeAlertTone(NoticeAlert::Style::warning), Tone::Amber);
  EXPECT_EQ(noticeAlertSymbol(NoticeAlert::Style::critical), "exclamationmark.shield.fill");
  EXPECT_EQ(noticeAlertTone(NoticeAlert::Style::critical), Tone::Red);
  EXPECT_EQ(noticeAlertSymbol(NoticeAlert::Style::informational), "shield.lefthalf.filled");

  NoticeAlertModel model(CrashGuard::upgradeAlert(CrashResponse::keepOpen));
  QSignalSpy chosen(&model, &NoticeAlertModel::chosen);
  model.choose(7);
  model.choose(-1);
  EXPECT_FALSE(model.answered());
  model.choose(1);
  model.choose(0);
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen.at(0).at(0).toInt(), 1);
  EXPECT_EQ(model.answer(), 1);

  EXPECT_EQ(NoticeAlertModel(CrashGuard::noticeAlert({CrashNotice::Kind::appStopped(true), Date{}})).closeButton(), 1);
  EXPECT_EQ(NoticeAlertModel(NoticeAlert{NoticeAlert::Style::warning, "t", "m", {"Retry", "Give Up"}}).closeButton(), 1)
      << "without a Close button, the last";
}

struct NoticeAlertView : ::testing::Test {
  bool show(NoticeAlertModel& model) {
    if (!view.load("Corvane.Shell", "NoticeAlert", {{"model", QVariant::fromValue<QObject*>(&model)}})) {
      return false;
    }
    view.settle();
    return true;
  }
  testing::ViewHarness view;
};

TEST_F(NoticeAlertView, ShowsTheNoticeAndTakesAClickedButton) {
  NoticeAlertModel model(CrashGuard::noticeAlert({{CrashNotice::Kind::Case::safeMode, false}, Date{}}));
  ASSERT_TRUE(show(model)) << view.warnings().join("\n").toStdString();
  EXPECT_EQ(view.property("noticeAlertTitle", "text").toString(), "Corvane keeps stopping");
  EXPECT_TRUE(view.property("noticeAlertMessage", "text").toString().startsWith("Corvane stopped 3 or more times"));
  EXPECT_EQ(view.property("noticeAlertButton0", "text").toString(), "Create Report");
  EXPECT_EQ(view.property("noticeAlertButton2", "text").toString(), "Open Network Settings");
  EXPECT_EQ(view.property("noticeAlertSymbol", "name").toString(), "exclamationmark.shield.fill");
  // The text shows all of itself: the view is as tall as its wrapped message.
  auto* message = view.find<QQuickItem>("noticeAlertMessage");
  ASSERT_NE(message, nullptr);
  EXPECT_GT(message->height(), 5 * 12.0);
  EXPECT_GE(view.window()->height(), message->mapToScene({0, message->height()}).y());

  ASSERT_TRUE(view.click("noticeAlertButton2"));
  EXPECT_EQ(model.answer(), 2);
  view.grab("notice-alert-crash-loop.png");
  EXPECT_TRUE(view.warnings().isEmpty()) << view.warnings().join("\n").toStdString();
}

TEST_F(NoticeAlertView, ReturnChoosesTheDefaultButtonOnceTheAlertHasTheFocus) {
  NoticeAlertModel model(CrashGuard::upgradeAlert(CrashResponse::block));
  ASSERT_TRUE(show(model));
  view.key(Qt::Key_Return);
  EXPECT_EQ(model.answer(), 0);

  NoticeAlertModel closing(CrashGuard::noticeAlert({CrashNotice::Kind::appStopped(false), Date{}}));
  ASSERT_TRUE(show(closing));
  view.key(Qt::Key_Escape);
  EXPECT_EQ(closing.answer(), 1) << "Escape is Close";
}

}  // namespace
}  // namespace corvane
