// The presenter offscreen: the panel shows for a waiting request and hides for an empty queue, grows
// out of the tray icon and settles on its final frame after the reveal (on a manual scheduler),
// fades in at its final frame with reduced motion, follows size reports about its top edge, and is
// brought forward only while shown; after a press into the panel its keys answer the prompt
// whichever of the application's windows the window manager sends them to.

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QSignalSpy>

#include "PromptTestSupport.hpp"
#include "QtTestSupport.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/prompts/PromptPlacement.hpp"
#include "corvane/app/prompts/PromptPresenter.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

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
  std::shared_ptr<testing::RecordingPromptLink> link = std::make_shared<testing::RecordingPromptLink>();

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
    prompts.setLink(link);
  }
  ~PresenterFixture() override { presenter.reset(); }

  void settle() {
    testing::drainMainThread();
    presenter->panelModel().flush();
    testing::drainMainThread();
  }
  QQuickWindow* panel() const { return presenter->panel(); }

  // What the window system delivers: a press and release at a point of `window`, a key to `window`.
  static void click(QWindow* window) {
    const QPointF at(240, 20);
    QMouseEvent press(QEvent::MouseButtonPress, at, at, window->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, window->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(window, &release);
  }
  static bool key(QWindow* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(window, &press);
    return press.isAccepted();
  }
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

TEST_F(PresenterFixture, AFrameTheWindowManagerKeptFromTheRevealIsPutBackOnceAndSizeReportsGoFromTheSettledOne) {
  prompts.enqueue(testing::promptRequest());
  settle();
  ASSERT_NE(panel(), nullptr);
  ASSERT_TRUE(presenter->revealing());
  const QRect grown = panel()->geometry();
  EXPECT_EQ(presenter->settledFrame(), std::nullopt) << "nothing is settled while it grows";
  scheduler->advance(PromptPresenter::revealTime);
  testing::drainMainThread();
  const QRect target = prompt::targetFrame(presenter->contentSize(), QRectF(0, 27, 1920, 1053)).toAlignedRect();
  ASSERT_NE(grown, target);
  EXPECT_EQ(panel()->geometry(), target);
  EXPECT_EQ(presenter->settledFrame(), target);

  // The window manager answers the last move with the frame the panel grew in (icewm).
  panel()->setGeometry(grown);
  testing::drainMainThread();
  EXPECT_EQ(panel()->geometry(), target) << "the settled frame is put back";

  // Once: a window manager that insists is not fought, but the panel's own changes still start
  // from where it was settled.
  panel()->setGeometry(grown);
  testing::drainMainThread();
  EXPECT_EQ(panel()->geometry(), grown);
  presenter->panelDidResize(QSizeF(480, 400));
  EXPECT_EQ(panel()->geometry(), QRect(target.topLeft(), QSize(480, 400)));
  EXPECT_EQ(presenter->settledFrame(), QRect(target.topLeft(), QSize(480, 400)));
  // That change is a settling of its own, which is put back once again.
  panel()->setGeometry(grown);
  testing::drainMainThread();
  EXPECT_EQ(panel()->geometry(), QRect(target.topLeft(), QSize(480, 400)));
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

TEST_F(PresenterFixture, AfterAPressIntoThePanelItsKeysAnswerWhicheverWindowHasTheKeyboard) {
  // The main window keeps (or gets back) the keyboard under many window managers.
  QWindow mainWindow;
  mainWindow.resize(600, 400);
  mainWindow.show();
  reduceMotion = true;
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    Verdict verdict;
  };
  const Case cases[] = {{Qt::Key_Return, Qt::NoModifier, Verdict::allow},
                        {Qt::Key_Escape, Qt::NoModifier, Verdict::deny},
                        {Qt::Key_D, Qt::ControlModifier, Verdict::deny}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const PromptRequest request = testing::promptRequest();
    prompts.enqueue(request);
    settle();
    ASSERT_NE(panel(), nullptr);
    ASSERT_TRUE(panel()->isVisible());
    const std::size_t before = link->answers.size();
    EXPECT_FALSE(key(&mainWindow, c.key, c.modifiers));
    EXPECT_EQ(link->answers.size(), before) << "typing elsewhere before any click answers nothing";

    click(panel());
    EXPECT_TRUE(presenter->lastPressInPanel());
    key(&mainWindow, c.key, c.modifiers);
    ASSERT_EQ(link->answers.size(), before + 1) << "the key reached the main window, not the panel";
    EXPECT_EQ(link->answers.back().first, request.id);
    EXPECT_EQ(link->answers.back().second.verdict, c.verdict);
    settle();
  }
  EXPECT_FALSE(key(&mainWindow, Qt::Key_Escape)) << "with the queue empty the main window keeps its keys";
}

TEST_F(PresenterFixture, APressInAnotherWindowGivesTheKeysBack) {
  QWindow mainWindow;
  mainWindow.resize(600, 400);
  mainWindow.show();
  reduceMotion = true;
  const PromptRequest request = testing::promptRequest();
  prompts.enqueue(request);
  settle();
  ASSERT_NE(panel(), nullptr);
  click(panel());
  click(&mainWindow);
  EXPECT_FALSE(presenter->lastPressInPanel());
  key(&mainWindow, Qt::Key_Return);
  key(&mainWindow, Qt::Key_Escape);
  EXPECT_TRUE(link->answers.empty()) << "the user went back to the main window: its keys are its own";
  EXPECT_TRUE(prompts.isPending(request.id));
}

}  // namespace
}  // namespace corvane
