// The program's windows: the main window's frame, the tray panel with its placeholder
// content, and every symbol the application's tables give has its icon.

#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "Application.hpp"
#include "ApplicationSymbols.hpp"
#include "NoticeAlertPresenter.hpp"
#include "QtTestSupport.hpp"
#include "TempFolder.hpp"
#include "TrayItem.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/kit/Palette.hpp"
#include "corvane/app/kit/SymbolIcons.hpp"
#include "corvane/app/shell/CrashGuard.hpp"
#include "corvane/app/shell/MainThreadScheduler.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"

namespace corvane::program {
namespace {

using corvane::testing::ViewHarness;

TEST(ApplicationSymbols, EveryNameOfTheApplicationsTablesHasItsIcon) {
  const SymbolUses uses = applicationSymbolUses();
  EXPECT_GE(uses.tables().size(), 3u);
  EXPECT_TRUE(uses.unresolved().isEmpty()) << uses.unresolved().join(", ").toStdString();
}

TEST(MainWindowShell, IsTheMainWindowOfThePartsSizeAndTitle) {
  ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Program", "MainWindowShell"));
  EXPECT_EQ(view.window()->width(), 1080);
  EXPECT_EQ(view.window()->height(), 700);
  EXPECT_EQ(view.window()->title(), "Corvane");
  EXPECT_NE(view.find("contentArea"), nullptr);
}

// The share of `image`'s pixels inside `area` that are drawn (not fully transparent).
double inkIn(const QImage& image, const QRect& area) {
  int drawn = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) drawn += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
  }
  return static_cast<double>(drawn) / (area.width() * area.height());
}

TEST(TrayItem, TheIconCarriesACameraAndAMicrophoneMarkOnlyWhileThoseAreInUse) {
  ViewHarness harness;
  TrayItem tray(harness.engine(), harness.appearance());
  tray.setSymbol("lock.shield.fill");
  const int side = 32;
  const QRect top(side * 5 / 8, 0, side * 3 / 8, side * 3 / 8);
  const QRect bottom(side * 5 / 8, side * 5 / 8, side * 3 / 8, side * 3 / 8);
  const QImage plain = tray.iconImage(side);
  EXPECT_EQ(plain.convertToFormat(QImage::Format_ARGB32),
            SymbolIcons::image("lock.shield.fill", Palette::textFor(harness.appearance().values()), {side, side})
                .convertToFormat(QImage::Format_ARGB32));

  struct Case {
    bool camera, microphone, topInked, bottomInked;
  };
  for (const Case& c : {Case{true, false, true, false}, Case{false, true, false, true}, Case{true, true, true, true}}) {
    tray.setDevicesInUse(c.camera, c.microphone);
    const QImage marked = tray.iconImage(side);
    ASSERT_EQ(marked.size(), QSize(side, side));
    EXPECT_EQ(inkIn(marked, top) > 0.05, c.topInked) << c.camera << c.microphone;
    EXPECT_EQ(inkIn(marked, bottom) > 0.05, c.bottomInked) << c.camera << c.microphone;
    EXPECT_NE(marked, plain);
  }
  tray.setDevicesInUse(false, false);
  EXPECT_EQ(tray.iconImage(side), plain);
}

TEST(TrayItem, ThePlaceholdersButtonsOpenTheMainWindowAndQuit) {
  ViewHarness harness;
  TrayItem tray(harness.engine(), harness.appearance());
  QSignalSpy open(&tray, &TrayItem::openMainWindowRequested);
  QSignalSpy quit(&tray, &TrayItem::quitRequested);
  ASSERT_NE(tray.panel(), nullptr);
  tray.showPanel();
  EXPECT_EQ(tray.panel()->width(), 320);
  ASSERT_TRUE(corvane::testing::processEventsUntil([&] { return tray.panel()->isExposed(); }));
  auto* button = tray.content()->findChild<QQuickItem*>("openMainWindowButton");
  ASSERT_NE(button, nullptr);
  const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
  QTest::mouseClick(tray.panel(), Qt::LeftButton, Qt::NoModifier, centre);
  EXPECT_EQ(open.count(), 1);
  EXPECT_FALSE(tray.panel()->isVisible());
  tray.quit();
  EXPECT_EQ(quit.count(), 1);
  // Offscreen there is no tray: the main window is the way in.
  EXPECT_FALSE(tray.trayAvailable());
}

// The panel's content is made as the panel first comes on screen, by whichever way it is shown,
// sized before its first frame, and kept while the panel is hidden and shown again; content set
// while the panel is shown is made at once.
TEST(TrayItem, ThePanelsContentIsMadeWhenFirstShownAndKept) {
  ViewHarness harness;
  TrayItem tray(harness.engine(), harness.appearance());
  ASSERT_NE(tray.panel(), nullptr);
  EXPECT_EQ(tray.content(), nullptr);
  tray.panel()->show();
  QQuickItem* made = tray.content();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->window(), tray.panel());
  EXPECT_EQ(tray.panel()->width(), 320);
  EXPECT_EQ(tray.panel()->height(), 150);
  ASSERT_TRUE(corvane::testing::processEventsUntil([&] { return tray.panel()->isExposed(); }));
  const QPointer<QQuickItem> button = made->findChild<QQuickItem*>("quitButton");
  ASSERT_NE(button, nullptr);
  tray.hidePanel();
  tray.showPanel();
  EXPECT_EQ(tray.content(), made);
  EXPECT_NE(button, nullptr);

  ASSERT_TRUE(tray.setContent({QStringLiteral("Corvane.Program"),
                               QStringLiteral("TrayPlaceholder"),
                               {{QStringLiteral("extra"), QVariant::fromValue(static_cast<QObject*>(&tray))}}}));
  ASSERT_NE(tray.content(), nullptr);
  EXPECT_EQ(tray.content()->window(), tray.panel());
  EXPECT_EQ(button, nullptr) << "the content set before still stands";
  tray.hidePanel();
}

// The tray's menu is drawn by the desktop and activated over the session bus, where any program of
// the session may trigger its items: while a quit must be the owner's own (the crash response may
// block), its Quit opens the panel, whose Quit the owner clicks in this program's window, and
// sends no quit; where nothing hangs on who quits, it quits.
TEST(TrayItem, TheTrayMenusQuitOpensThePanelWhileTheQuitMustBeTheOwnersOwn) {
  ViewHarness harness;
  TrayItem tray(harness.engine(), harness.appearance());
  QSignalSpy quit(&tray, &TrayItem::quitRequested);
  ASSERT_NE(tray.trayMenu(), nullptr);
  QAction* quitAction = nullptr;
  for (QAction* action : tray.trayMenu()->actions()) {
    if (action->text() == QStringLiteral("Quit Corvane")) quitAction = action;
  }
  ASSERT_NE(quitAction, nullptr);
  bool ownWindow = true;
  tray.quitNeedsOwnWindow = [&] { return ownWindow; };
  // What the menu exporter does for a bus client's "clicked" event.
  quitAction->trigger();
  EXPECT_EQ(quit.count(), 0) << "a bus call counted as the owner's quit";
  EXPECT_TRUE(tray.panel()->isVisible());
  // The owner's click on the panel's own Quit.
  ASSERT_TRUE(corvane::testing::processEventsUntil([&] { return tray.panel()->isExposed(); }));
  auto* button = tray.content()->findChild<QQuickItem*>("quitButton");
  ASSERT_NE(button, nullptr);
  const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
  QTest::mouseClick(tray.panel(), Qt::LeftButton, Qt::NoModifier, centre);
  EXPECT_EQ(quit.count(), 1);
  EXPECT_FALSE(tray.panel()->isVisible());
  ownWindow = false;
  quitAction->trigger();
  EXPECT_EQ(quit.count(), 2);
  EXPECT_FALSE(tray.panel()->isVisible());
}

TEST(TrayItem, WithoutATrayThePanelGoesTopRight) {
  ViewHarness harness;
  TrayItem tray(harness.engine(), harness.appearance());
  tray.showPanel();
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(tray.panel()->geometry().right(), available.right() - 8);
  EXPECT_EQ(tray.panel()->geometry().top(), available.top() + 8);
  tray.hidePanel();
}

}  // namespace
}  // namespace corvane::program

namespace corvane::program {
namespace {

TEST(ApplicationPrompts, AWaitingPromptShowsInTheFloatingPanelAndAnAnswerHidesIt) {
  corvane::testing::TempFolder folder;
  Application::Settings settings;
  settings.demo = true;
  settings.screenshots = true;  // no windows at launch, no desktop portal
  settings.clock = std::make_shared<SystemClock>();
  settings.defaults = std::make_shared<UserDefaults>(folder.path() / "defaults.json", settings.clock);
  (void)settings.defaults->setBool(AppCentres::demoNoPromptKey, true);
  settings.mainThread = std::make_shared<MainThreadScheduler>();
  settings.executable = "/usr/bin/Corvane";
  settings.writeLine = [](const std::string&) {};
  settings.servicesWorker = std::make_shared<ThreadScheduler>("quillot.corvane.services");
  settings.removalWorker = std::make_shared<ThreadScheduler>("quillot.corvane.uninstall");
  // Programs named by their paths alone, whatever this machine's menus hold.
  settings.programEntries = std::make_shared<const DesktopEntryIndex>(DesktopEntryIndex::Settings{});
  Application application(settings);
  PromptCenter& prompts = application.model().centres().prompts();
  struct Answers final : PromptLink {
    void respond(const Uuid& id, const PromptDecision&) override { answered.push_back(id); }
    std::vector<Uuid> answered;
  };
  const auto link = std::make_shared<Answers>();
  const std::vector<Uuid>& answered = link->answered;
  prompts.setLink(link);

  PromptRequest request;
  request.id = Uuid::random();
  request.event.id = Uuid::random();
  request.event.date = Date::now();
  request.event.app.path = "/usr/bin/curl";
  request.event.remote = RemoteEndpoint{"203.0.113.9", 443, "example.com"};
  request.deadline = request.event.date + 30;
  application.trayItem().showPanel();
  const auto waitingButton = [&] {
    return application.trayItem().content()->findChild<QQuickItem*>("menuBarWaitingRow");
  };
  ASSERT_NE(waitingButton(), nullptr);
  EXPECT_FALSE(waitingButton()->isVisible());
  prompts.enqueue(request);
  // The tray panel's header shows its waiting button.
  EXPECT_TRUE(corvane::testing::processEventsUntil([&] { return waitingButton()->isVisible(); }));
  application.trayItem().hidePanel();
  PromptPresenter& presenter = application.promptPresenter();
  ASSERT_TRUE(corvane::testing::processEventsUntil(
      [&] { return presenter.panel() && presenter.panel()->isVisible() && presenter.panelModel().prompt(); }));
  EXPECT_EQ(presenter.panelModel().prompt()->request().id, request.id);
  EXPECT_EQ(presenter.panelModel().prompt()->programName(), "curl");

  // The tray panel's waiting row raises the shown prompt.
  QSignalSpy raised(&presenter, &PromptPresenter::broughtForward);
  application.trayModel().showWaitingPrompts();
  EXPECT_EQ(raised.count(), 1);

  presenter.panelModel().prompt()->allow();
  EXPECT_EQ(answered, std::vector<Uuid>{request.id});
  ASSERT_TRUE(corvane::testing::processEventsUntil([&] { return !presenter.panel()->isVisible(); }));
}

TEST(NoticeAlertPresenter, EachAlertIsADialogThatEndsOnceByItsButtonOrItsWindowClosing) {
  ViewHarness harness;
  NoticeAlertPresenter presenter(harness.engine());
  std::vector<std::size_t> answers;
  presenter.present(CrashGuard::noticeAlert({CrashNotice::Kind::appStopped(true), Date{}}),
                    [&](std::size_t button) { answers.push_back(button); });
  presenter.present(CrashGuard::upgradeAlert(CrashResponse::block),
                    [&](std::size_t button) { answers.push_back(100 + button); });
  ASSERT_EQ(presenter.openCount(), 2u);
  QQuickWindow* upgrade = presenter.newestWindow();
  ASSERT_NE(upgrade, nullptr);
  EXPECT_EQ(upgrade->title(), "Corvane no longer lets apps through when it stops");
  EXPECT_TRUE(upgrade->flags().testFlag(Qt::Dialog));
  ASSERT_TRUE(corvane::testing::processEventsUntil([&] { return upgrade->isExposed(); }));

  // The newest is closed by its window: that is its "Close", the second button.
  upgrade->close();
  ASSERT_TRUE(corvane::testing::processEventsUntil([&] { return presenter.openCount() == 1u; }));
  EXPECT_EQ(answers, std::vector<std::size_t>{101});

  QQuickWindow* notice = presenter.newestWindow();
  ASSERT_NE(notice, nullptr);
  // Repeater delegates are items of the Flow, not its QObject children: walk the item tree.
  std::function<QQuickItem*(QQuickItem*)> byName = [&](QQuickItem* item) -> QQuickItem* {
    if (item->objectName() == QLatin1String("noticeAlertButton0")) return item;
    for (QQuickItem* child : item->childItems()) {
      if (QQuickItem* found = byName(child)) return found;
    }
    return nullptr;
  };
  QQuickItem* report = byName(notice->contentItem());
  ASSERT_NE(report, nullptr);
  ASSERT_TRUE(corvane::testing::processEventsUntil([&] { return notice->isExposed(); }));
  const QPoint centre = report->mapToScene(QPointF(report->width() / 2, report->height() / 2)).toPoint();
  QTest::mouseClick(notice, Qt::LeftButton, Qt::NoModifier, centre);
  EXPECT_EQ(answers, (std::vector<std::size_t>{101, 0}));
  EXPECT_EQ(presenter.openCount(), 0u);
  QCoreApplication::processEvents();
  EXPECT_EQ(answers.size(), 2u) << "hiding the ended window answers nothing more";
}

}  // namespace
}  // namespace corvane::program

namespace corvane::program {
namespace {

TEST(NoticeAlertPresenter, AlertsStillOpenAtTheEndAnswerNothing) {
  ViewHarness harness;
  int answers = 0;
  {
    NoticeAlertPresenter presenter(harness.engine());
    presenter.present(CrashGuard::upgradeAlert(CrashResponse::keepOpen), [&](std::size_t) { ++answers; });
    ASSERT_TRUE(corvane::testing::processEventsUntil([&] { return presenter.newestWindow()->isExposed(); }));
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(answers, 0);
}

}  // namespace
}  // namespace corvane::program

namespace corvane::program {
namespace {

TEST(ApplicationReopen, AReopenWithoutAVisibleWindowOpensTheMainWindowThroughTheTrayItem) {
  corvane::testing::TempFolder folder;
  Application::Settings settings;
  settings.demo = true;
  settings.screenshots = true;  // no windows at launch, no desktop portal
  settings.clock = std::make_shared<SystemClock>();
  settings.defaults = std::make_shared<UserDefaults>(folder.path() / "defaults.json", settings.clock);
  settings.mainThread = std::make_shared<MainThreadScheduler>();
  settings.executable = "/usr/bin/Corvane";
  settings.writeLine = [](const std::string&) {};
  settings.servicesWorker = std::make_shared<ThreadScheduler>("quillot.corvane.services");
  settings.removalWorker = std::make_shared<ThreadScheduler>("quillot.corvane.uninstall");
  // Programs named by their paths alone, whatever this machine's menus hold.
  settings.programEntries = std::make_shared<const DesktopEntryIndex>(DesktopEntryIndex::Settings{});
  Application application(settings);
  QSignalSpy requested(&application.lifecycle(), &ApplicationLifecycle::mainWindowRequested);
  ASSERT_NE(application.mainWindow(), nullptr);
  ASSERT_FALSE(application.mainWindow()->isVisible());

  application.launchedAgain();
  EXPECT_EQ(requested.count(), 1);
  EXPECT_TRUE(application.mainWindow()->isVisible());

  // With the window on screen a second launch only brings it forward: nothing is asked for.
  application.launchedAgain();
  EXPECT_EQ(requested.count(), 1);
  EXPECT_TRUE(application.mainWindow()->isVisible());
  application.mainWindow()->hide();
}

}  // namespace
}  // namespace corvane::program
