// The shell's QML views loaded offscreen with their models: no QML warning, the texts the models
// give, clicks reaching the models, and a picture of each in its main states (written under
// $CORVANE_VIEW_PICTURES, else the temporary folder).

#include <gtest/gtest.h>

#include <QColor>
#include <QQuickItem>
#include <QSignalSpy>
#include <functional>

#include "ShellTestFixture.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/kit/Palette.hpp"
#include "corvane/app/shell/MainWindowModel.hpp"
#include "corvane/app/shell/ShellComposition.hpp"
#include "corvane/app/shell/TrayViewModel.hpp"

namespace corvane {
namespace {

struct ShellViewRender : testing::ShellTest {
  ShellViewRender() : app(manualEnvironment(true)), model(app.model()) {
    // The pictures show where the mode switch's plate rests, not where it slides.
    app.interface().setMode(UIMode::simple);
    scheduler->runPending();
    window = std::make_unique<MainWindowModel>(&model, mainWindowParts(model.centres()), &app.interface(), &onboarding);
  }

  bool show(const QString& type, const QVariantMap& properties, QSize size) {
    if (!view.load("Corvane.Shell", type, properties)) return false;
    view.window()->resize(size);
    settle();
    return true;
  }
  // Runs the models' coalesced updates and lays the lists out again, so their delegates exist.
  void settle() {
    for (int i = 0; i < 5; ++i) {
      scheduler->runPending();
      window->sidebar()->flush();
      view.settle();
      if (QQuickItem* list = find("sidebarList")) QMetaObject::invokeMethod(list, "forceLayout");
    }
  }
  // Delegates of repeaters and lists are visual children only, so the search walks the item tree.
  static QQuickItem* findIn(QQuickItem* item, const QString& name) {
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems()) {
      if (QQuickItem* found = findIn(child, name)) return found;
    }
    return nullptr;
  }
  QQuickItem* find(const char* name) const {
    auto* root = qobject_cast<QQuickItem*>(view.root());
    return root ? findIn(root, name) : nullptr;
  }
  void picture(const QString& name) { view.grab(name + ".png"); }

  CorvaneApp app;
  AppModel& model;
  OnboardingCoordinator onboarding;
  std::unique_ptr<MainWindowModel> window;
  testing::ViewHarness view;

  void everySection(bool dark);
  void guideBesidePickedSections(bool dark);
};

// Every section in both modes, in one appearance.
void ShellViewRender::everySection(bool dark) {
  model.centres().modules().setActivations(
      {{"inboundFirewall", "dataBudget", "sceneProfiles", "processGuard", "dnsControl", "inspector"}, {}});
  view.setAppearance({.dark = dark});
  ASSERT_TRUE(show("MainWindow", {{"model", QVariant::fromValue<QObject*>(window.get())}}, {1080, 700}));
  for (UIMode mode : allModes()) {
    app.interface().setMode(mode);
    for (AppSection section : visibleSections(mode, model.centres().modules().activations().enabled, true)) {
      model.navigation().setSelectedSection(section);
      settle();
      EXPECT_EQ(find("sectionTitle")->property("text").toString().toStdString(), title(section));
      EXPECT_EQ(find("sectionTitle")->property("color").value<QColor>().name(QColor::HexArgb),
                Palette::toneColorFor(Tone::Primary, {.dark = dark}).name(QColor::HexArgb));
      picture(QString("main-%1-%2-%3")
                  .arg(QString::fromUtf8(rawValue(section).data()), QString::fromUtf8(rawValue(mode).data()),
                       dark ? "dark" : "light"));
    }
  }
}

TEST_F(ShellViewRender, TheMainWindowInEverySectionLight) { everySection(false); }

TEST_F(ShellViewRender, TheMainWindowInEverySectionDark) { everySection(true); }

TEST_F(ShellViewRender, TheSidebarShowsTheStatusAndItsClicksReachTheModels) {
  ASSERT_TRUE(show("MainWindow", {{"model", QVariant::fromValue<QObject*>(window.get())}}, {1080, 700}));
  EXPECT_EQ(find("sidebarStatusTitle")->property("text").toString(), "Protected");
  EXPECT_EQ(find("sidebarStatusDetail")->property("text").toString(), "Filter connected");

  QQuickItem* geek = find("modeSegment_geek");
  ASSERT_NE(geek, nullptr);
  view.click(geek);
  settle();
  EXPECT_EQ(app.interface().mode(), UIMode::geek);
  QQuickItem* network = find("sidebarRow_network");
  ASSERT_NE(network, nullptr) << "geek mode lists Network";
  view.click(network);
  settle();
  EXPECT_EQ(model.navigation().selectedSection(), AppSection::network);
  EXPECT_EQ(find("sectionTitle")->property("text").toString(), "Network");
  picture("main-network-geek-clicked-light");

  QQuickItem* status = find("sidebarStatus");
  view.click(status);
  settle();
  EXPECT_TRUE(onboarding.isPresented());
  // The guide lies over the section: the sidebar and the section stay, and it can always be left.
  EXPECT_TRUE(find("splitView")->isVisible()) << "the guide never hides the sections";
  ASSERT_NE(find("setupGuide"), nullptr);
  EXPECT_TRUE(find("setupGuide")->isVisible());
  EXPECT_TRUE(find("sidebarStatus")->isVisible());
  picture("main-setup-guide-light");
  view.key(Qt::Key_Escape);
  settle();
  EXPECT_FALSE(onboarding.isPresented()) << "Escape leaves the guide";
  EXPECT_FALSE(find("setupGuide")->isVisible());
  view.click(status);
  settle();
  ASSERT_TRUE(onboarding.isPresented()) << "the status opens it again";
  // Protected: the guide opened by hand is on its last step, whose button leaves it.
  ASSERT_NE(find("openCorvaneButton"), nullptr);
  view.click(find("openCorvaneButton"));
  settle();
  EXPECT_FALSE(onboarding.isPresented()) << "the close button leaves the guide";
}

// Each section is made the first time it is shown, whichever way it is reached: a window that has
// shown only the overview holds no other section; a reveal from another section reaches one never
// made and selects the program it names; the View menu's key makes another; and a section left and
// shown again is the very one the user left.
TEST_F(ShellViewRender, ASectionIsMadeTheFirstTimeItIsShownWhicheverWayItIsReached) {
  const auto logFlow = [&](const std::string& path, const std::string& host) {
    FlowEvent event;
    event.id = Uuid::random();
    event.date = clock->now();
    event.app.path = path;
    event.remote.address = "198.51.100.7";
    event.remote.hostname = host;
    event.remote.port = 443;
    event.verdict = Verdict::allow;
    model.centres().connectionLog().append(event);
    return event;
  };
  const FlowEvent curl = logFlow("/usr/bin/curl", "deb.debian.org");
  logFlow("/usr/bin/wget", "ftp.gnu.org");
  ASSERT_TRUE(show("MainWindow", {{"model", QVariant::fromValue<QObject*>(window.get())}}, {1080, 700}));
  ASSERT_EQ(model.navigation().selectedSection(), AppSection::overview);
  ASSERT_NE(find("overviewSection"), nullptr);
  for (const char* name : {"connectionsView", "appsView", "settingsSection", "mapSection", "inspectorSectionView"}) {
    EXPECT_EQ(find(name), nullptr) << name << " was made before it was shown";
  }

  window->connectionsEnvironment()->showApps(curl.app);
  settle();
  QQuickItem* apps = find("appsView");
  ASSERT_NE(apps, nullptr) << "the reveal did not make the Apps section";
  EXPECT_TRUE(apps->isVisible());
  EXPECT_FALSE(find("overviewSection")->isVisible());
  EXPECT_EQ(model.navigation().pendingAppReveal(), std::nullopt) << "the new section took the reveal";
  EXPECT_EQ(window->apps()->selection(), "path:/usr/bin/curl") << "the revealed program is selected, not the newest";

  view.key(Qt::Key_0, Qt::ControlModifier);
  settle();
  EXPECT_EQ(model.navigation().selectedSection(), AppSection::settings);
  ASSERT_NE(find("settingsSection"), nullptr) << "the View menu's key did not make the Settings section";
  EXPECT_TRUE(find("settingsSection")->isVisible());
  EXPECT_FALSE(apps->isVisible());

  view.key(Qt::Key_4, Qt::ControlModifier);
  settle();
  EXPECT_EQ(find("appsView"), apps) << "the Apps section was made again";
  EXPECT_TRUE(apps->isVisible());
  EXPECT_EQ(window->apps()->selection(), "path:/usr/bin/curl");
}

// The guide in the section's place, then a section picked with the sidebar and one with its View
// menu key: each is shown, titled, with the guide as a card beside it, never over it; the card's
// button brings the whole guide back.
void ShellViewRender::guideBesidePickedSections(bool dark) {
  view.setAppearance({.dark = dark});
  onboarding.setPresented(true);
  ASSERT_TRUE(show("MainWindow", {{"model", QVariant::fromValue<QObject*>(window.get())}}, {1080, 700}));
  ASSERT_NE(find("setupGuide"), nullptr);
  ASSERT_NE(find("setupGuideCard"), nullptr);
  EXPECT_TRUE(find("setupGuide")->isVisible()) << "it comes up in the section's place";
  EXPECT_FALSE(find("setupGuideCard")->isVisible());
  EXPECT_EQ(window->windowTitle(), "Corvane");
  (void)view.grabImage();

  struct Pick {
    const char* name;
    std::function<void()> pick;
    AppSection section;
    const char* shown;
  };
  const Pick picks[] = {
      {"the sidebar's row", [&] { view.click(find("sidebarRow_connections")); }, AppSection::connections,
       "connectionsView"},
      {"the View menu's key", [&] { view.key(Qt::Key_4, Qt::ControlModifier); }, AppSection::apps, "appsView"},
  };
  for (const Pick& p : picks) {
    SCOPED_TRACE(p.name);
    p.pick();
    settle();
    // A grab polishes the layouts as the next frame would, whatever the machine's pace.
    (void)view.grabImage();
    EXPECT_EQ(model.navigation().selectedSection(), p.section);
    EXPECT_TRUE(onboarding.isPresented()) << "picking a section does not leave the guide";
    EXPECT_FALSE(find("setupGuide")->isVisible()) << "nothing lies over the section";
    QQuickItem* section = find(p.shown);
    QQuickItem* card = find("setupGuideCard");
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->isVisible());
    EXPECT_TRUE(card->isVisible());
    const QRectF sectionFrame = section->mapRectToScene(section->boundingRect());
    const QRectF cardFrame = card->mapRectToScene(card->boundingRect());
    const QRectF sidebarFrame = find("sidebarStatus")->mapRectToScene(find("sidebarStatus")->boundingRect());
    EXPECT_NEAR(sectionFrame.right(), 1080, 0.5) << "the section keeps the window's width";
    EXPECT_GE(sectionFrame.left(), sidebarFrame.right());
    EXPECT_GE(sectionFrame.top(), cardFrame.bottom() - 0.5) << "the card lies beside the section, not over it";
    EXPECT_GT(sectionFrame.height(), 500);
    EXPECT_NEAR(cardFrame.width(), 1080, 0.5);
    EXPECT_EQ(view.property("guideCardStep", "text").toString(), window->guide()->cardStepLine());
    EXPECT_EQ(window->windowTitle().toStdString(), title(p.section));
  }
  picture(QString("main-setup-guide-card-%1").arg(dark ? "dark" : "light"));

  // Whole again in the place of Apps: the row of Apps, already selected, shows Apps beside the card.
  view.click(find("guideCardShowGuide"));
  settle();
  (void)view.grabImage();
  EXPECT_TRUE(find("setupGuide")->isVisible()) << "the card's button brings the whole guide back";
  EXPECT_FALSE(find("setupGuideCard")->isVisible());
  EXPECT_EQ(window->windowTitle(), "Corvane");
  view.click(find("sidebarRow_apps"));
  settle();
  EXPECT_FALSE(find("setupGuide")->isVisible()) << "the selected section's own row shows it too";
  EXPECT_TRUE(find("setupGuideCard")->isVisible());
  EXPECT_EQ(window->windowTitle(), "Apps");
}

TEST_F(ShellViewRender, APickedSectionIsShownWithTheGuideAsACardBesideItLight) { guideBesidePickedSections(false); }

TEST_F(ShellViewRender, APickedSectionIsShownWithTheGuideAsACardBesideItDark) { guideBesidePickedSections(true); }

TEST_F(ShellViewRender, TheTrayPanelShowsTheStatusAndItsButtonsAskForTheWindowAndTheQuit) {
  TrayViewModel tray(&model, trayParts(model.centres()));
  int opened = 0;
  int quits = 0;
  QObject::connect(&tray, &TrayViewModel::openMainWindowRequested, [&] { ++opened; });
  QObject::connect(&tray, &TrayViewModel::quitRequested, [&] { ++quits; });
  for (bool dark : {false, true}) {
    view.setAppearance({.dark = dark});
    ASSERT_TRUE(show("TrayView", {{"model", QVariant::fromValue<QObject*>(&tray)}}, {330, 560}));
    EXPECT_EQ(find("menuBarStatusTitle")->property("text").toString(), "Protected");
    EXPECT_EQ(find("menuBarOpenButton")->property("text").toString(), "Open Corvane");
    EXPECT_EQ(find("menuBarQuitButton")->property("text").toString(), "Quit");
    picture(dark ? "menubar-panel-dark" : "menubar-panel-light");
  }
  view.click(find("menuBarOpenButton"));
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(quits, 0);
  view.click(find("menuBarQuitButton"));
  EXPECT_EQ(quits, 1);
}

TEST_F(ShellViewRender, WhilePromptsWaitTheTrayPanelsRowPostsTheShowPromptNotice) {
  TrayViewModel tray(&model, trayParts(model.centres()));
  QSignalSpy posted(&tray, &TrayViewModel::showPromptPosted);
  for (const PromptRequest& request : model.centres().prompts().pending()) model.centres().prompts().remove(request.id);
  ASSERT_TRUE(show("TrayView", {{"model", QVariant::fromValue<QObject*>(&tray)}}, {330, 560}));
  QQuickItem* row = find("menuBarWaitingRow");
  ASSERT_NE(row, nullptr);
  EXPECT_FALSE(row->isVisible()) << "no row while nothing waits";
  tray.showWaitingPrompts();
  EXPECT_EQ(posted.count(), 0) << "nothing to show, nothing posted";

  std::vector<Uuid> ids;
  for (int i = 0; i < 3; ++i) {
    PromptRequest request;
    request.id = ids.emplace_back(Uuid::random());
    model.centres().prompts().enqueue(request);
  }
  // A flow in the newest minute, so the pulse has a bar.
  FlowEvent flow;
  flow.id = Uuid::random();
  flow.date = clock->now();
  flow.verdict = Verdict::deny;
  model.centres().connectionLog().append(flow);
  tray.setPanelVisible(true);
  for (bool dark : {false, true}) {
    view.setAppearance({.dark = dark});
    ASSERT_TRUE(show("TrayView", {{"model", QVariant::fromValue<QObject*>(&tray)}}, {330, 560}));
    row = find("menuBarWaitingRow");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isVisible());
    // The simple header's button shows the count; it is announced in full.
    EXPECT_EQ(find("menuBarWaitingText")->property("text").toString(), "3");
    EXPECT_EQ(row->property("accessibleName").toString(), "3 waiting for a decision. Show the prompt.");
    EXPECT_EQ(row->property("waitingHelp").toString(), "Show the waiting prompts");
    picture(dark ? "menubar-panel-waiting-dark" : "menubar-panel-waiting-light");
  }
  view.click(row);
  EXPECT_EQ(posted.count(), 1);
  EXPECT_EQ(std::string(TrayViewModel::showPromptNotification), "CorvaneShowPrompt");

  // The count follows the queue, and the row leaves with the last prompt.
  model.centres().prompts().remove(ids[0]);
  EXPECT_EQ(tray.waitingTitle(), "2 waiting for a decision. Show the prompt.");
  model.centres().prompts().remove(ids[1]);
  model.centres().prompts().remove(ids[2]);
  settle();
  EXPECT_FALSE(row->isVisible());
  EXPECT_EQ(tray.waitingTitle(), "");
}

}  // namespace
}  // namespace corvane
