// The tray panel offscreen: the simple panel's header, switches with their confirmation card and
// recent rows, the geek panel (by a peek) with its figures, and the set-up row in place of the
// pulse; each panel laid out empty and then filled, with the interface thread watched; pictures of
// each in light and dark.
#include <QQuickItem>
#include <QSet>
#include <QSignalSpy>

#include "InterfaceWatchdog.hpp"
#include "TrayPanelTestFixture.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/traffic/GeekInterfacesPlateModel.hpp"
#include "corvane/app/traffic/GeekThroughputPlateModel.hpp"

namespace corvane {
namespace {

using testing::ViewHarness;

struct TrayPanelView : testing::TrayPanelFixture {
  GeekThroughputPlateModel throughputPlate{throughput.get(), nullptr, false};
  GeekInterfacesPlateModel interfacesPlate{&interfaces, true};
  std::unique_ptr<ViewHarness> view = std::make_unique<ViewHarness>();

  ~TrayPanelView() override { view.reset(); }

  bool load(bool dark = false) {
    view->setAppearance({.dark = dark});
    if (!view->load("Corvane.Shell", "TrayPanel",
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

TEST_F(TrayPanelView, SimplePanelShowsTheStateTheSwitchesAndTheRecentRows) {
  for (int i = 0; i < 7; ++i)
    logFlow(i % 3 ? Verdict::allow : Verdict::deny, "/usr/bin/curl", "h" + std::to_string(i) + ".example");
  panel->panelShown(false);
  ASSERT_TRUE(load());
  EXPECT_EQ(rootItem()->implicitWidth(), TrayPanelModel::simpleWidth);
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

TEST_F(TrayPanelView, ReturnConfirmsTheOpenCardAndEscapeCancelsIt) {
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

TEST_F(TrayPanelView, TheWaitingButtonAndTheUpdateLockRowAct) {
  waitingPrompts(3);
  NetworkRestrictions locked;
  locked.updateLockUntil = root.clock + 600;
  root.record = UpdateLockState{true};
  root.set(locked);
  ASSERT_TRUE(load());
  EXPECT_TRUE(shown(shownItem("menuBarWaitingRow")));
  EXPECT_EQ(text("menuBarWaitingText"), "3");
  QSignalSpy posted(panel.get(), &TrayPanelModel::showPromptPosted);
  ASSERT_TRUE(view->click(shownItem("menuBarWaitingRow")));
  EXPECT_EQ(posted.count(), 1);

  EXPECT_TRUE(shown(shownItem("menuUpdateLockRow")));
  EXPECT_EQ(text("menuUpdateLockTitle"), "Paused until restart");
  ASSERT_TRUE(view->click(shownItem("menuRestartNow")));
  EXPECT_EQ(root.restarts, 1);
  ASSERT_TRUE(view->click(shownItem("menuUnlockNow")));
  EXPECT_EQ(root.lifts.size(), 1u);
}

TEST_F(TrayPanelView, APeekShowsTheGeekPanelWithItsFigures) {
  logFlow(Verdict::deny, "/usr/bin/curl", "a.example.com");
  logFlow(Verdict::allow, "/usr/bin/firefox", "b.example.com");
  logFlow(Verdict::allow, "/usr/bin/firefox", "c.example.org");
  panel->panelShown(true);
  ASSERT_TRUE(load());
  EXPECT_EQ(rootItem()->implicitWidth(), TrayPanelModel::geekWidth);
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

TEST_F(TrayPanelView, UnfinishedSetUpShowsTheSetUpRowInPlaceOfThePulseAndThePlates) {
  link.facts = {SystemUnitState::Case::active, true, true};
  link.set(ProtectionStatus::Case::needsApproval);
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

// Laid out with nothing to list and then filled (the first flows, a device in use), as a panel
// opened at start meets them: each frame comes, the interface thread never stuck in a layout
// that waits on itself, and the rows take the panel's width. The window follows the content's
// size as the tray's panel does.
TEST_F(TrayPanelView, APanelLaidOutEmptyThenFilledSettles) {
  struct Case {
    std::string name;
    bool geek;
    int flows;
    bool device;
    bool hidden;    // filled while the panel is closed, then opened
    bool reopenAs;  // opened again as the geek panel or the simple one
  };
  const std::vector<Case> cases{
      {"simple, one flow", false, 1, false, false, false},
      {"simple, seven flows", false, 7, false, false, false},
      {"simple, a device in use", false, 0, true, false, false},
      {"simple, flows and a device", false, 3, true, false, false},
      {"simple, one flow while closed", false, 1, false, true, false},
      {"simple, seven flows while closed", false, 7, false, true, false},
      {"simple, flows and a device while closed", false, 3, true, true, false},
      {"geek, one flow", true, 1, false, false, true},
      {"geek, seven flows", true, 7, false, false, true},
      {"geek, flows and a device", true, 3, true, false, true},
      {"geek, seven flows while closed", true, 7, false, true, true},
      {"geek, flows and a device while closed", true, 3, true, true, true},
      {"simple, seven flows while closed, opened as geek", false, 7, false, true, true},
      {"geek, seven flows while closed, opened as simple", true, 7, false, true, false},
      {"simple, one flow while closed, opened as geek", false, 1, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    devices.simulate({}, CaptureDevice::microphone, clock->now());
    view = std::make_unique<ViewHarness>();
    panel->panelShown(c.geek);
    ASSERT_TRUE(load());
    ASSERT_TRUE(shown(shownItem("menuRecentPlaceholder")));
    QQuickItem* content = rootItem();
    const auto fit = [this, content] {
      const int width = static_cast<int>(content->implicitWidth());
      const int height = std::max(1, static_cast<int>(content->implicitHeight()));
      view->window()->resize(width, height);
      content->setSize(QSizeF(width, height));
    };
    QObject::connect(content, &QQuickItem::implicitHeightChanged, content, fit);
    QObject::connect(content, &QQuickItem::implicitWidthChanged, content, fit);
    {
      testing::InterfaceWatchdog watch(std::chrono::seconds(10),
                                       "the tray panel (" + c.name + ") was filled after it was laid out empty");
      if (c.hidden) view->window()->hide();
      for (int i = 0; i < c.flows; ++i) {
        logFlow(i % 2 ? Verdict::deny : Verdict::allow, "/usr/bin/curl", "h" + std::to_string(i) + ".example.com");
        view->settleFrame();
      }
      if (c.device) {
        DeviceUsage zoom;
        zoom.device = CaptureDevice::microphone;
        zoom.app = AttributedApp{};
        zoom.app->displayName = "Zoom";
        zoom.attribution = AttributionConfidence::exact;
        devices.simulate({zoom}, CaptureDevice::microphone, clock->now());
      }
      // The rows' column as it is before the panel's layout places it, its width its content's:
      // the column's own pass may come first once rows arrive in a panel laid out without any,
      // and the rows must not take their width from it.
      QSet<QQuickItem*> columns;
      for (const char* name : {"menuRecentRow", "menuDeviceRow"}) {
        for (QQuickItem* row : items(name)) columns.insert(row->parentItem());
      }
      for (QQuickItem* column : columns) column->resetWidth();
      if (c.hidden) {
        view->settle();
        if (c.reopenAs != c.geek) {
          panel->panelHidden();
          panel->panelShown(c.reopenAs);
        }
        view->window()->show();
      }
      for (int frame = 0; frame < 3; ++frame) view->settleFrame();
    }
    const double width = c.reopenAs ? TrayPanelModel::geekWidth : TrayPanelModel::simpleWidth;
    EXPECT_EQ(rootItem()->width(), width);
    EXPECT_EQ(shown(shownItem("menuRecentPlaceholder")), c.flows == 0);
    const QList<QQuickItem*> rows = items("menuRecentRow");
    EXPECT_EQ(rows.size(), std::min(c.flows, 5));
    for (QQuickItem* row : rows) EXPECT_EQ(row->width(), width - 28) << "a recent row takes the panel's width";
    const QList<QQuickItem*> deviceRows = items("menuDeviceRow");
    EXPECT_EQ(deviceRows.size(), c.device ? 1 : 0);
    for (QQuickItem* row : deviceRows) EXPECT_EQ(row->width(), width - 28) << "a device row takes the panel's width";
    view->grab(QString("panel-view-filled-%1-%2.png")
                   .arg(c.geek ? "geek" : "simple")
                   .arg(QString::fromStdString(c.name).replace(' ', '-').remove(',')));
    QObject::disconnect(content, nullptr, content, nullptr);
    panel->panelHidden();
  }
}

TEST_F(TrayPanelView, PicturesInLightAndDark) {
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
      EXPECT_EQ(rootItem()->width(), geek ? TrayPanelModel::geekWidth : TrayPanelModel::simpleWidth);
      view->grab(QString("panel-view-%1-%2.png").arg(geek ? "geek" : "simple", dark ? "dark" : "light"));
      panel->panelHidden();
    }
  }
}

}  // namespace
}  // namespace corvane
