// The presenter offscreen: the panel shows for a waiting request and hides for an empty queue, grows
// out of the tray icon and settles on its final frame after the reveal (on a manual scheduler),
// fades in at its final frame with reduced motion, follows size reports about its top edge, and is
// brought forward only while shown.

#include <gtest/gtest.h>

#include <QQuickWindow>
#include <QSignalSpy>

#include "PromptTestSupport.hpp"
#include "QtTestSupport.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/prompts/PromptPlacement.hpp"
#include "corvane/app/prompts/PromptPresenter.hpp"

namespace corvane {
namespace {

struct PresenterFixture : ::testing::Test {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{1000});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  PromptCenter prompts{scheduler, clock};
  ConnectionLog log;
  bool reduceMotion = false;
  std::vector<QRectF> tray{QRectF(1800, 0, 24, 24)};
  // Its engine, readied as the application's, fails the test on any QML warning.
  testing::ViewHarness harness;
  std::unique_ptr<PromptPresenter> presenter;

  PresenterFixture() {
    PromptPresenter::Environment environment;
    environment.engine = &harness.engine();
    environment.mainThread = scheduler;
    environment.screen = [] {
      return std::optional<PromptPresenter::ScreenArea>({QRectF(0, 0, 1920, 1080), QRectF(0, 27, 1920, 1053)});
    };
    environment.trayIcons = [this] { return tray; };
    environment.reduceMotion = [this] { return reduceMotion; };
    presenter = std::make_unique<PromptPresenter>(
        PromptPanelModel::Inputs{&prompts, &log, clock, [] { return 300.0; }, [] { return true; }}, environment);
  }
  ~PresenterFixture() override { presenter.reset(); }

  void settle() {
    testing::drainMainThread();
    presenter->panelModel().flush();
    testing::drainMainThread();
  }
  QQuickWindow* panel() const { return presenter->panel(); }
};

TEST_F(PresenterFixture, GrowsOutOfTheTrayIconThenSettlesAndHidesWhenTheQueueEmpties) {
  settle();
  EXPECT_EQ(panel(), nullptr) << "no panel before the first request";
  const PromptRequest first = testing::promptRequest();
  prompts.enqueue(first);
  prompts.enqueue(testing::promptRequest());  // two in quick succession: one reveal
  settle();
  ASSERT_NE(panel(), nullptr);
  EXPECT_TRUE(panel()->isVisible());
  EXPECT_TRUE(panel()->flags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(panel()->flags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(presenter->revealing());
  // While it grows, the window spans the final frame and the square around the tray icon; size
  // reports meanwhile only change the size it settles on.
  const QRectF square(1812 - 24, 12 - 24, 48, 48);
  EXPECT_TRUE(QRectF(panel()->geometry()).contains(square));
  EXPECT_EQ(panel()->geometry().left(),
            static_cast<int>(prompt::targetFrame({480, 100}, QRectF(0, 27, 1920, 1053)).left()));
  EXPECT_EQ(panel()->geometry().top(), -12);
  EXPECT_EQ(presenter->panelModel().reveal().contentOffset(), QPointF(0, 87))
      << "75 (27 + 48) below the square's top at -12";
  EXPECT_FALSE(presenter->panelModel().reveal().fadeOnly());
  const QSizeF size = presenter->contentSize();
  EXPECT_EQ(size.width(), 480);
  EXPECT_GT(size.height(), 200);
  const QRectF target = prompt::targetFrame(size, QRectF(0, 27, 1920, 1053));

  scheduler->advance(PromptPresenter::revealTime);
  EXPECT_FALSE(presenter->revealing());
  EXPECT_EQ(panel()->geometry(), target.toAlignedRect());
  EXPECT_EQ(presenter->panelModel().reveal().contentOffset(), QPointF(0, 0));

  prompts.remove(first.id);
  settle();
  EXPECT_TRUE(panel()->isVisible()) << "the next request is shown in the same panel";
  prompts.remove(prompts.pending().front().id);
  settle();
  EXPECT_FALSE(panel()->isVisible());
}

TEST_F(PresenterFixture, ReducedMotionFadesInAtTheFinalFrame) {
  reduceMotion = true;
  prompts.enqueue(testing::promptRequest());
  settle();
  ASSERT_NE(panel(), nullptr);
  EXPECT_FALSE(presenter->revealing());
  EXPECT_TRUE(presenter->panelModel().reveal().fadeOnly());
  EXPECT_EQ(panel()->geometry(),
            prompt::targetFrame(presenter->contentSize(), QRectF(0, 27, 1920, 1053)).toAlignedRect());
}

TEST_F(PresenterFixture, SizeReportsKeepTheTopEdgeAndSmallOnesChangeNothing) {
  reduceMotion = true;
  prompts.enqueue(testing::promptRequest());
  settle();
  ASSERT_NE(panel(), nullptr);
  const QRect before = panel()->geometry();
  presenter->panelDidResize(QSizeF(480, presenter->contentSize().height() + 0.4));
  EXPECT_EQ(panel()->geometry(), before);
  presenter->panelDidResize(QSizeF(480, 1));
  EXPECT_EQ(panel()->geometry(), before);
  presenter->panelDidResize(QSizeF(480, 400));
  EXPECT_EQ(panel()->geometry(), QRect(before.topLeft(), QSize(480, 400)));
}

TEST_F(PresenterFixture, BringForwardOnlyRaisesAShownPanel) {
  QSignalSpy raised(presenter.get(), &PromptPresenter::broughtForward);
  presenter->bringForward();
  EXPECT_EQ(panel(), nullptr) << "a request to show the prompt never makes a panel";
  reduceMotion = true;
  const PromptRequest request = testing::promptRequest();
  prompts.enqueue(request);
  settle();
  presenter->bringForward();
  EXPECT_TRUE(panel()->isVisible());
  EXPECT_EQ(raised.count(), 1);
  prompts.remove(request.id);
  settle();
  presenter->bringForward();
  EXPECT_FALSE(panel()->isVisible()) << "a hidden panel stays hidden";
  EXPECT_EQ(raised.count(), 1);
}

}  // namespace
}  // namespace corvane
