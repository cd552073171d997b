// The tray panel offscreen: the simple panel's header, switches with their confirmation card and
// recent rows, the geek panel (by a peek) with its figures, and the set-up row in place of the
// pulse; pictures of each in light and dark.
#include <QQuickItem>
#include <QSignalSpy>

#include "MenuPanelTestFixture.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/traffic/GeekInterfacesPlateModel.hpp"
#include "corvane/app/traffic/GeekThroughputPlateModel.hpp"

namespace corvane {
namespace {

using testing::ViewHarness;

struct MenuPanelView : testing::MenuPanelFixture {
  GeekThroughputPlateModel throughputPlate{throughput.get(), nullptr, false};
  GeekInterfacesPlateModel interfacesPlate{&interfaces, true};
  std::unique_ptr<ViewHarness> view = std::make_unique<ViewHarness>();

  ~MenuPanelView() override { view.reset(); }

  bool load(bool dark = false) {
    view->setAppearance({.dark = dark});
    if (!view->load("Corvane.Shell", "MenuPanel",
                    {{"model", QVariant::fromValue<QObject*>(panel.get())},
                     {"throughputPlate", QVariant::fromValue<QObject*>(&throughputPlate)},
                     {"interfacesPlate", QVariant::fromValue<QObject*>(&interfacesPlate)}})) {
      return false;
    }
    layOut();
    return true;
  }
  // The window takes the panel's size, twice: rows laid out on the first frame grow it.
  void layOut() {
    for (int pass = 0; pass < 2; ++pass) {
      view->window()->resize(static_cast<int>(rootItem()->implicitWidth()),
                             std::max(200, static_cast<int>(rootItem()->implicitHeight())));
      rootItem()->setSize(QSizeF(rootItem()->implicitWidth(), rootItem()->implicitHeight()));
      view->settle();
      (void)view->grabImage();
      view->settle();
    }
  }
  QQuickItem* rootItem() const { return qobject_cast<QQuickItem*>(view->root()); }
  // The items named `name` under `from` in the drawn tree (a list's delegates included), visible
  // ones only: a panel the loader just swapped out may not be gone yet.
  static void collect(QQuickItem* from, const QString& name, QList<QQuickItem*>& found) {
    for (QQuickItem* item : from->childItems()) {
      if (!item->isVisible()) continue;
      if (item->objectName() == name) found.push_back(item);
      collect(item, name, found);
    }
  }
  QList<QQuickItem*> items(const QString& name, QQuickItem* from = nullptr) const {
    QList<QQuickItem*> found;
    collect(from ? from : rootItem(), name, found);
    return found;
  }
  QQuickItem* shownItem(const QString& name) const {
    const QList<QQuickItem*> found = items(name);
    return found.isEmpty() ? nullptr : found.front();
  }
  QString text(const QString& name) {
    QQuickItem* item = shownItem(name);
    return item ? item->property("text").toString() : QString();
  }
  QQuickItem* child(const QString& parent, const QString& name) {
    QQuickItem* item = shownItem(parent);
    if (!item) return nullptr;
    const QList<QQuickItem*> found = items(name, item);
    return found.isEmpty() ? nullptr : found.front();
  }
  bool shown(QQuickItem* item) { return item && item->isVisible(); }
};

TEST_F(MenuPanelView, SimplePanelShowsTheStateTheSwitchesAndTheRecentRows) {
  for (int i = 0; i < 7; ++i)
    logFlow(i % 3 ? Verdict::allow : Verdict::deny, "/usr/bin/curl", "h" + std::to_string(i) + ".example");
  panel->panelShown(false);
  ASSERT_TRUE(load());
  EXPECT_EQ(rootItem()->implicitWidth(), MenuPanelModel::simpleWidth);
  EXPECT_EQ(text("menuBarStatusTitle"), "Protected");
  EXPECT_EQ(text("menuHeaderStatusLine"), "7 connections, 3 blocked");
  EXPECT_TRUE(shown(shownItem("menuBarPulse")));
  EXPECT_FALSE(shown(shownItem("menuSetupRow")));
  EXPECT_FALSE(shown(shownItem("menuUpdateLockRow")));
  EXPECT_EQ(items("menuRecentRow").size(), 5);
  EXPECT_FALSE(shown(shownItem("menuRecentPlaceholder")));
  EXPECT_FALSE(shown(shownItem("menuDeviceRows"))) << "no device in use: not even the hairline";
  EXPECT_EQ(child("menuTravelRow", "menuModeSubtitle")->property("text").toString(),
            "Only what a rule allows. Nothing is asked.");

  // Travel Mode's switch opens its card; nothing is applied until its confirm button.
  ASSERT_TRUE(view->click(child("menuTravelRow", "menuModeSwitch")));
  layOut();
  EXPECT_TRUE(shown(shownItem("menuTravelCard")));
  EXPECT_FALSE(shown(shownItem("menuLockCard")));
  EXPECT_TRUE(root.restrictionsSet.empty());
  view->grab("panel-view-card.png");
  ASSERT_TRUE(view->click(child("menuTravelCard", "menuModeConfirm")));
  layOut();
  ASSERT_EQ(root.restrictionsSet.size(), 1u);
  EXPECT_EQ(root.restrictionsSet[0], std::make_pair(false, true));
  EXPECT_FALSE(shown(shownItem("menuTravelCard")));
  EXPECT_TRUE(shown(child("menuTravelRow", "menuModeAccentBar")));

  // Network Lock's card, cancelled: nothing changes.
  ASSERT_TRUE(view->click(child("menuLockRow", "menuModeSwitch")));
  layOut();
  EXPECT_TRUE(shown(shownItem("menuLockCard")));
  ASSERT_TRUE(view->click(child("menuLockCard", "menuModeCancel")));
  layOut();
  EXPECT_FALSE(shown(shownItem("menuLockCard")));
  EXPECT_EQ(root.restrictionsSet.size(), 1u);
}

TEST_F(MenuPanelView, ReturnConfirmsTheOpenCardAndEscapeCancelsIt) {
  ASSERT_TRUE(load());
  panel->requestMode(1, true);
  layOut();
  ASSERT_TRUE(shown(shownItem("menuLockCard")));
  view->key(Qt::Key_Escape);
  layOut();
  EXPECT_FALSE(shown(shownItem("menuLockCard")));
  EXPECT_TRUE(root.restrictionsSet.empty());

  panel->requestMode(1, true);
  layOut();
  view->key(Qt::Key_Return);
  layOut();
  ASSERT_EQ(root.restrictionsSet.size(), 1u);
  EXPECT_EQ(root.restrictionsSet[0], std::make_pair(true, false));
  EXPECT_FALSE(shown(shownItem("menuLockCard")));
}

TEST_F(MenuPanelView, TheWaitingButtonAndTheUpdateLockRowAct) {
  waitingPrompts(3);
  NetworkRestrictions locked;
  locked.updateLockUntil = root.clock + 600;
  root.record = UpdateLockState{true};
  root.set(locked);
  ASSERT_TRUE(load());
  EXPECT_TRUE(shown(shownItem("menuBarWaitingRow")));
  EXPECT_EQ(text("menuBarWaitingText"), "3");
  QSignalSpy posted(panel.get(), &MenuPanelModel::showPromptPosted);
  ASSERT_TRUE(view->click(shownItem("menuBarWaitingRow")));
  EXPECT_EQ(posted.count(), 1);

  EXPECT_TRUE(shown(shownItem("menuUpdateLockRow")));
  EXPECT_EQ(text("menuUpdateLockTitle"), "Paused until restart");
  ASSERT_TRUE(view->click(shownItem("menuRestartNow")));
  EXPECT_EQ(root.restarts, 1);
  ASSERT_TRUE(view->click(shownItem("menuUnlockNow")));
  EXPECT_EQ(root.lifts.size(), 1u);
}

TEST_F(MenuPanelView, APeekShowsTheGeekPanelWithItsFigures) {
  logFlow(Verdict::deny, "/usr/bin/curl", "a.example.com");
  logFlow(Verdict::allow, "/usr/bin/firefox", "b.example.com");
  logFlow(Verdict::allow, "/usr/bin/firefox", "c.example.org");
  panel->panelShown(true);
  ASSERT_TRUE(load());
  EXPECT_EQ(rootItem()->implicitWidth(), MenuPanelModel::geekWidth);
  ASSERT_NE(shownItem("menuGeekPanel"), nullptr);
  const QList<QQuickItem*> cells = items("menuFigureCell");
  ASSERT_EQ(cells.size(), 5);
  QStringList values;
  for (QQuickItem* cell : cells) values << items("menuFigureValue", cell).front()->property("text").toString();
  EXPECT_EQ(values, (QStringList{"3", "1", "2", "3", "0"}));
  EXPECT_EQ(items("menuFigureDelta", cells[1]).front()->property("text").toString(), "33.3%");
  EXPECT_FALSE(shownItem("menuGeekDeck")->property("scrolls").toBool());

  panel->panelHidden();
  layOut();
  EXPECT_NE(shownItem("menuSimplePanel"), nullptr) << "the next opening without Alt is simple again";
}

TEST_F(MenuPanelView, UnfinishedSetUpShowsTheSetUpRowInPlaceOfThePulseAndThePlates) {
  link.facts = {ExtensionState::Case::active, true, true};
  link.set(PanelProtection::needsApproval);
  ASSERT_TRUE(load());
  EXPECT_TRUE(shown(shownItem("menuSetupRow")));
  EXPECT_FALSE(shown(shownItem("menuBarPulse")));
  EXPECT_EQ(text("menuSetupSubtitle"), "Almost done.");
  ASSERT_TRUE(view->click(shownItem("menuSetupRow")));
  EXPECT_EQ(link.setupGuides, 1);

  panel->panelShown(true);
  layOut();
  EXPECT_TRUE(shown(shownItem("menuSetupRow")));
  EXPECT_FALSE(shown(shownItem("menuFiguresPlate")));
}

TEST_F(MenuPanelView, PicturesInLightAndDark) {
  for (int i = 0; i < 12; ++i) {
    logFlow(i % 4 ? Verdict::allow : Verdict::deny, i % 3 ? "/usr/bin/curl" : "/usr/lib/firefox/firefox",
            "host" + std::to_string(i) + ".example.com");
  }
  DeviceUsage zoom;
  zoom.device = CaptureDevice::microphone;
  zoom.app = AttributedApp{};
  zoom.app->displayName = "Zoom";
  zoom.attribution = AttributionConfidence::exact;
  devices.simulate({zoom}, CaptureDevice::microphone, clock->now());
  for (bool dark : {false, true}) {
    for (bool geek : {false, true}) {
      view = std::make_unique<ViewHarness>();
      panel->panelShown(geek);
      ASSERT_TRUE(load(dark));
      EXPECT_TRUE(shown(shownItem("menuDeviceRows")));
      EXPECT_EQ(rootItem()->width(), geek ? MenuPanelModel::geekWidth : MenuPanelModel::simpleWidth);
      view->grab(QString("panel-view-%1-%2.png").arg(geek ? "geek" : "simple", dark ? "dark" : "light"));
      panel->panelHidden();
    }
  }
}

}  // namespace
}  // namespace corvane
