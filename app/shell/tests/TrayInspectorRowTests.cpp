// The tray panel's Inspector row: there only while the Inspector captures, naming the watched
// programs on one line, and opening the Inspector window after the panel closes.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "FakeTrayPanelLink.hpp"
#include "TrayPanelTestFixture.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/shell/TrayInspectorRow.hpp"
#include "corvane/app/traffic/GeekInterfacesPlateModel.hpp"
#include "corvane/app/traffic/GeekThroughputPlateModel.hpp"

namespace corvane {
namespace {

using testing::ViewHarness;

// A link whose Inspector capture the test sets; the opening is recorded in order with the
// panel's closing.
class CapturingLink : public testing::FakeTrayPanelLink {
 public:
  bool capturing = false;
  std::vector<std::string> names;
  std::vector<std::string>* calls = nullptr;

  bool inspectorCapturing() const override { return capturing; }
  std::vector<std::string> inspectorAppNames() const override { return names; }
  void openInspector() override {
    if (calls) calls->push_back("open");
  }
  void capture(bool on, std::vector<std::string> programs) {
    capturing = on;
    names = std::move(programs);
    Q_EMIT changed();
  }
};

TEST(TrayInspectorRow, ItShowsOnlyWhileCapturingAndItsButtonClosesThePanelBeforeOpeningTheWindow) {
  CapturingLink link;
  std::vector<std::string> calls;
  link.calls = &calls;
  TrayInspectorRowModel row(&link);
  QSignalSpy changed(&row, &TrayInspectorRowModel::changed);
  QObject::connect(&row, &TrayInspectorRowModel::closePanelRequested, [&] { calls.push_back("close"); });
  // Capture on with no program chosen is not capturing (the link says so): no row.
  EXPECT_FALSE(row.shown());
  link.capture(true, {"curl", "Firefox"});
  EXPECT_TRUE(row.shown());
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(row.title(), "Inspector is capturing");
  EXPECT_EQ(row.programs(), inspectorWatchedPrograms({"curl", "Firefox"}));
  EXPECT_TRUE(row.programs().contains("curl") && row.programs().contains("Firefox"));
  row.openInspector();
  EXPECT_EQ(calls, (std::vector<std::string>{"close", "open"}));
}

TEST(TrayInspectorRow, TheWatchedProgramsAreJoinedAsTheLocaleListsThem) {
  EXPECT_EQ(inspectorWatchedPrograms({}), "");
  EXPECT_EQ(inspectorWatchedPrograms({"curl"}), "curl");
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(inspectorWatchedPrograms({"curl", "node"}), "curl and node");
  EXPECT_EQ(inspectorWatchedPrograms({"curl", "node", "Firefox"}), "curl, node, and Firefox");
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(inspectorWatchedPrograms({"curl", "node"}), "curl und node");
  QLocale::setDefault(QLocale::c());
}

struct TrayInspectorRowView : testing::TrayPanelFixture {
  CapturingLink capturing;
  std::unique_ptr<TrayPanelModel> capturePanel;
  GeekThroughputPlateModel throughputPlate{throughput.get(), nullptr, false};
  GeekInterfacesPlateModel interfacesPlate{&interfaces, true};
  std::unique_ptr<ViewHarness> view = std::make_unique<ViewHarness>();

  TrayInspectorRowView() {
    capturing.inputs.status = ProtectionStatus::Case::protected_;
    capturePanel = std::make_unique<TrayPanelModel>(TrayPanelModel::Parts{
        &capturing, &root, &log, &prompts, &devices, &interfaces, throughput.get(), scheduler, clock});
  }
  ~TrayInspectorRowView() override {
    view.reset();
    capturePanel.reset();
  }
  bool load() {
    if (!view->load("Corvane.Shell", "TrayPanel",
                    {{"model", QVariant::fromValue<QObject*>(capturePanel.get())},
                     {"throughputPlate", QVariant::fromValue<QObject*>(&throughputPlate)},
                     {"interfacesPlate", QVariant::fromValue<QObject*>(&interfacesPlate)}})) {
      return false;
    }
    layOut();
    return true;
  }
  // The window and the panel take the panel's size; rows laid out on a frame grow it.
  void layOut() {
    auto* panel = qobject_cast<QQuickItem*>(view->root());
    for (int pass = 0; pass < 2; ++pass) {
      view->window()->resize(static_cast<int>(panel->implicitWidth()),
                             std::max(200, static_cast<int>(panel->implicitHeight())));
      panel->setSize(QSizeF(panel->implicitWidth(), panel->implicitHeight()));
      view->settle();
      (void)view->grabImage();
      view->settle();
    }
  }
};

TEST_F(TrayInspectorRowView, TheRowComesAndGoesWithCaptureAndALongListStaysOnOneLineCutAtItsEnd) {
  ASSERT_TRUE(load());
  QQuickItem* row = view->find("menuInspectorRow");
  ASSERT_NE(row, nullptr);
  EXPECT_FALSE(row->isVisible());
  std::vector<std::string> many;
  for (int i = 0; i < 12; ++i) many.push_back("a-rather-long-program-name-" + std::to_string(i));
  capturing.capture(true, many);
  layOut();
  EXPECT_TRUE(row->isVisible());
  QQuickItem* programs = view->find("menuInspectorPrograms");
  ASSERT_NE(programs, nullptr);
  EXPECT_EQ(programs->property("lineCount").toInt(), 1);
  EXPECT_TRUE(programs->property("truncated").toBool());
  EXPECT_LE(programs->mapToScene({programs->width(), 0}).x(), row->mapToScene({row->width(), 0}).x());

  QSignalSpy closing(capturePanel.get(), &TrayPanelModel::closePanelRequested);
  ASSERT_TRUE(view->click("menuOpenInspectorButton"));
  EXPECT_EQ(closing.count(), 1);
  view->grab("menu-inspector-row.png");

  capturing.capture(false, {});
  view->settle();
  EXPECT_FALSE(row->isVisible());
}

}  // namespace
}  // namespace corvane
