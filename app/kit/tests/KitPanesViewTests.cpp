// The kit's toolbar, pane, chart and banner controls loaded through the view harness: their
// states, clicks and keys, and the gallery page that shows them all.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QVariantList>
#include <functional>

#include "FakeModelLink.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/kit/BrandColors.hpp"
#include "corvane/app/kit/ToolbarLooks.hpp"

namespace corvane {
namespace {

using testing::ViewHarness;

QColor colourOf(const ViewHarness& view, const QString& name, const char* property = "color") {
  return view.property(name, property).value<QColor>();
}

QPoint centreOf(QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); }

TEST(GlowButtonView, OnShowsTheBarAndTheTintsLabelAndPressedDimsIt) {
  ViewHarness view(AppearanceValues{.dark = true});
  ASSERT_TRUE(
      view.loadData("import QtQuick\nimport Corvane.Kit\nItem { width: 300; height: 80\n Row { x: 20; y: 20\n"
                    "  GlowButton { objectName: 'off'; tone: Tone.Red; isOn: false; metrics: "
                    "GlowChromeStyle.Tab; text: 'Denied' }\n"
                    "  GlowButton { objectName: 'on'; tone: Tone.Red; isOn: true; metrics: "
                    "GlowChromeStyle.Toolbar; text: 'Denied' } } }\n"));
  QTest::mouseMove(view.window(), QPoint(290, 75));  // the pointer over neither
  view.settle(200);                                  // past the fade
  auto* off = view.find("off");
  auto* on = view.find("on");
  auto child = [](QQuickItem* item, const char* name) { return item->findChild<QQuickItem*>(name); };
  EXPECT_EQ(child(on, "glowChromeBar")->property("color").value<QColor>(), brandColor(BrandColor::red, true));
  EXPECT_EQ(child(off, "glowChromeBar")->property("color").value<QColor>().alpha(), 0);
  EXPECT_EQ(child(on, "glowChromeText")->property("color").value<QColor>(), brandColor(BrandColor::red, true));
  EXPECT_EQ(child(off, "glowChromeText")->property("color").value<QColor>().rgba(),
            foregroundColor(ForegroundLevel::secondary, {.dark = true}).rgba());
  // Tab metrics pad 14 by 9, toolbar metrics 12 by 6, around the same label.
  EXPECT_DOUBLE_EQ(off->implicitWidth() - on->implicitWidth(), 4.0);
  EXPECT_DOUBLE_EQ(off->implicitHeight() - on->implicitHeight(), 6.0);

  QSignalSpy clicked(on, SIGNAL(clicked()));
  QTest::mousePress(view.window(), Qt::LeftButton, Qt::NoModifier, centreOf(on));
  view.settle();
  EXPECT_DOUBLE_EQ(on->opacity(), glowPressedOpacity);
  QTest::mouseRelease(view.window(), Qt::LeftButton, Qt::NoModifier, centreOf(on));
  view.settle();
  EXPECT_DOUBLE_EQ(on->opacity(), 1.0);
  EXPECT_EQ(clicked.size(), 1);
}

TEST(GlowChromeView, ThePointerOverThePaddingCountsAsHovering) {
  ViewHarness view;
  ASSERT_TRUE(
      view.loadData("import QtQuick\nimport Corvane.Kit\nItem { width: 200; height: 60\n"
                    "  GlowChrome { objectName: 'chrome'; x: 20; y: 10; tone: Tone.Accent; isOn: false;"
                    " metrics: GlowChromeStyle.Tab; text: 'Rules' } }\n"));
  auto* chrome = view.find("chrome");
  EXPECT_FALSE(chrome->property("hovering").toBool());
  // A point in the left padding, outside the text.
  QTest::mouseMove(view.window(), QPoint(20 + 4, 10 + 4));
  view.settle(200);
  EXPECT_TRUE(chrome->property("hovering").toBool());
  EXPECT_EQ(chrome->findChild<QQuickItem*>("glowChromeText")->property("color").value<QColor>(),
            foregroundColor(ForegroundLevel::primary, {}));
  QTest::mouseMove(view.window(), QPoint(190, 55));
  view.settle(200);
  EXPECT_FALSE(chrome->property("hovering").toBool());
}

TEST(SectionTabsView, DividersBetweenTabsAndAClickWritesTheItem) {
  ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Kit", "SectionTabs",
                        {{"items", QStringList{"all", "allow", "deny"}}, {"selection", "allow"}}));
  view.settle();
  EXPECT_FALSE(view.property("tabDivider0", "visible").toBool());
  EXPECT_TRUE(view.property("tabDivider1", "visible").toBool());
  EXPECT_TRUE(view.property("tabDivider2", "visible").toBool());
  EXPECT_EQ(view.findObject("tab3"), nullptr);
  EXPECT_FALSE(view.property("tab0", "isOn").toBool());
  EXPECT_TRUE(view.property("tab1", "isOn").toBool());
  QSignalSpy picked(view.root(), SIGNAL(picked(QVariant)));
  ASSERT_TRUE(view.click("tab2"));
  ASSERT_TRUE(view.click("tab2"));  // the tab that is on writes its item again
  EXPECT_EQ(view.root()->property("selection").toString(), "deny");
  EXPECT_TRUE(view.property("tab2", "isOn").toBool());
  EXPECT_FALSE(view.property("tab1", "isOn").toBool());
  EXPECT_EQ(picked.size(), 2);

  ViewHarness none;
  ASSERT_TRUE(none.load("Corvane.Kit", "SectionTabs", {{"items", QStringList{"a", "b"}}, {"selection", "z"}}));
  EXPECT_FALSE(none.property("tab0", "isOn").toBool());
  EXPECT_FALSE(none.property("tab1", "isOn").toBool());
  ViewHarness empty;
  ASSERT_TRUE(empty.load("Corvane.Kit", "SectionTabs", {{"items", QStringList{}}, {"selection", ""}}));
  EXPECT_EQ(empty.findObject("tab0"), nullptr);
}

TEST(ToolbarSearchFieldView, TheClearButtonShowsWithTextAndEscapeEmptiesAndUnfocuses) {
  ViewHarness view;
  ASSERT_TRUE(view.loadData(
      "import QtQuick\nimport Corvane.Kit\nColumn { width: 400; height: 100\n"
      "  Rectangle { objectName: 'elsewhere'; width: 100; height: 40; color: 'grey' }\n"
      "  ToolbarSearchField { objectName: 'search'; text: ''; prompt: 'App, host, identifier'; fieldWidth: 230 } }\n"));
  auto* field = view.find("search");
  EXPECT_DOUBLE_EQ(field->width(), 238.0);
  EXPECT_FALSE(view.property("searchClear", "visible").toBool());
  EXPECT_TRUE(view.property("searchPrompt", "visible").toBool());
  EXPECT_EQ(view.property("searchPrompt", "text").toString(), "App, host, identifier");
  auto border = [&] {
    return view.find("searchFieldBox")->property("border").value<QObject*>()->property("color").value<QColor>();
  };
  EXPECT_EQ(border(), brandColor(BrandColor::hairline, false));

  // The find shortcut puts the caret in the field from anywhere in the window.
  view.key(Qt::Key_F, Qt::ControlModifier);
  view.settle();
  EXPECT_TRUE(field->property("focused").toBool());
  EXPECT_EQ(border().rgb(), brandColor(BrandColor::accent, false).rgb());
  QSignalSpy edited(field, SIGNAL(edited(QString)));
  view.type("a");
  EXPECT_EQ(field->property("text").toString(), "a");
  EXPECT_TRUE(view.property("searchClear", "visible").toBool());
  // The clear button empties the text and keeps the focus.
  ASSERT_TRUE(view.click("searchClear"));
  EXPECT_EQ(field->property("text").toString(), "");
  EXPECT_TRUE(field->property("focused").toBool());
  view.type("xy");
  view.key(Qt::Key_Escape);
  view.settle();
  EXPECT_EQ(field->property("text").toString(), "");
  EXPECT_FALSE(field->property("focused").toBool());
  EXPECT_EQ(border(), brandColor(BrandColor::hairline, false));
  EXPECT_EQ(edited.size(), 5);  // a, clear, x, y, Escape
  // A long text does not widen the field.
  field->setProperty("text", QString(200, QLatin1Char('w')));
  view.settle();
  EXPECT_DOUBLE_EQ(field->width(), 238.0);
}

TEST(WeightedColumnsView, SideBySideAtTheLeastWidthAndStackedAPointBelow) {
  const char* qml =
      "import QtQuick\nimport Corvane.Kit\nWeightedColumns { width: %1; weights: []; spacing: 18; minColumnWidth: 300\n"
      "  Rectangle { objectName: 'first'; implicitWidth: 100; implicitHeight: 40 }\n"
      "  Rectangle { objectName: 'second'; implicitWidth: 100; implicitHeight: 90 } }\n";
  ViewHarness wide;
  ASSERT_TRUE(wide.loadData(QString::fromLatin1(qml).arg(618).toLatin1()));
  wide.settle();
  EXPECT_FALSE(wide.root()->property("stacked").toBool());
  EXPECT_DOUBLE_EQ(wide.property("second", "x").toDouble(), 318.0);
  EXPECT_DOUBLE_EQ(wide.property("first", "width").toDouble(), 300.0);
  EXPECT_DOUBLE_EQ(wide.property("first", "height").toDouble(), 90.0);  // the row's height
  EXPECT_DOUBLE_EQ(wide.root()->property("implicitHeight").toDouble(), 90.0);

  ViewHarness narrow;
  ASSERT_TRUE(narrow.loadData(QString::fromLatin1(qml).arg(617).toLatin1()));
  narrow.settle();
  EXPECT_TRUE(narrow.root()->property("stacked").toBool());
  EXPECT_DOUBLE_EQ(narrow.property("second", "y").toDouble(), 58.0);
  EXPECT_DOUBLE_EQ(narrow.property("second", "width").toDouble(), 617.0);
  EXPECT_DOUBLE_EQ(narrow.property("first", "height").toDouble(), 40.0);
  EXPECT_DOUBLE_EQ(narrow.root()->property("implicitHeight").toDouble(), 148.0);
}

TEST(CounterStripView, DividersBetweenCellsAndOnlyActionableCellsClick) {
  ViewHarness view;
  ASSERT_TRUE(
      view.loadData("import QtQuick\nimport Corvane.Kit\nCounterStrip { width: 600\n"
                    "  CounterCell { objectName: 'a'; cellId: 'a'; value: '12'; title: 'Listening'; detail: 'ports'; "
                    "tone: Tone.Primary; actionable: true; selected: true }\n"
                    "  CounterCell { objectName: 'b'; cellId: 'b'; value: '3'; title: 'Blocked'; detail: 'by you'; "
                    "tone: Tone.Red }\n"
                    "  CounterCell { objectName: 'c'; cellId: 'c'; value: '1'; title: 'Open'; detail: 'now'; tone: "
                    "Tone.Red; selected: true } }\n"));
  view.settle();
  EXPECT_NE(view.findObject("counterDivider1"), nullptr);
  EXPECT_EQ(view.findObject("counterDivider2"), nullptr);
  // The cells share the width and take the tallest one's height.
  EXPECT_NEAR(view.property("a", "width").toDouble(), view.property("b", "width").toDouble(), 1.0);
  EXPECT_DOUBLE_EQ(view.property("a", "height").toDouble(), view.property("c", "height").toDouble());
  QSignalSpy a(view.findObject("a"), SIGNAL(activated()));
  QSignalSpy b(view.findObject("b"), SIGNAL(activated()));
  ASSERT_TRUE(view.click("a"));
  ASSERT_TRUE(view.click("b"));
  EXPECT_EQ(a.size(), 1);
  EXPECT_EQ(b.size(), 0);
  // A selected cell without an action is still raised and underlined.
  auto* c = view.find("c");
  EXPECT_EQ(c->findChild<QQuickItem*>("counterFill")->property("color").value<QColor>(),
            brandColor(BrandColor::raisedSurface, false));
  EXPECT_EQ(c->findChild<QQuickItem*>("counterBar")->property("color").value<QColor>(),
            brandColor(BrandColor::accent, false));
  EXPECT_EQ(view.find("b")->findChild<QQuickItem*>("counterBar")->property("color").value<QColor>().alpha(), 0);
}

TEST(RowsPlateView, SeparatorsOnlyBetweenRowsAndTheEdgeWhenGiven) {
  struct Case {
    const char* rows;
    int dividers;
  } const cases[] = {
      {"RowChrome { Text { text: 'One' } }", 0},
      {"RowChrome { Text { text: 'One' } } Repeater { model: 2; RowChrome { Text { text: 'Row' } } }", 2},
      {"Repeater { model: 0; RowChrome { Text { text: 'Row' } } }", 0},
  };
  for (const Case& c : cases) {
    ViewHarness view;
    ASSERT_TRUE(
        view.loadData(QByteArray("import QtQuick\nimport Corvane.Kit\nRowsPlate { width: 300\n") + c.rows + "\n}\n"));
    view.settle();
    int dividers = 0;
    while (view.findObject(QStringLiteral("plateDivider%1").arg(dividers))) ++dividers;
    EXPECT_EQ(dividers, c.dividers) << c.rows;
    EXPECT_FALSE(view.property("plateEdge", "visible").toBool());
  }
  ViewHarness edged;
  ASSERT_TRUE(
      edged.loadData("import QtQuick\nimport Corvane.Kit\nRowsPlate { width: 300; edgeTone: Tone.Red\n"
                     "  RowChrome { objectName: 'row'; Rectangle { objectName: 'content'; implicitWidth: 20; "
                     "implicitHeight: 12 } } }\n"));
  edged.settle();
  EXPECT_TRUE(edged.property("plateEdge", "visible").toBool());
  EXPECT_EQ(edged.find("plateOutline")->property("border").value<QObject*>()->property("color").value<QColor>(),
            brandColor(BrandColor::hairline, false));
  edged.setAppearance({.increasedContrast = true});
  edged.settle();
  EXPECT_EQ(edged.find("plateOutline")->property("border").value<QObject*>()->property("color").value<QColor>(),
            hairlineBoxOutline({.increasedContrast = true}));
  EXPECT_DOUBLE_EQ(edged.property("plateEdge", "width").toDouble(), 3.0);
  // Row chrome: the full width, the content 16 in and 10 down.
  EXPECT_DOUBLE_EQ(edged.property("row", "width").toDouble(), 300.0);
  EXPECT_DOUBLE_EQ(edged.property("row", "height").toDouble(), 32.0);
  EXPECT_DOUBLE_EQ(edged.find("content")->mapToItem(edged.find("row"), QPointF(0, 0)).x(), 16.0);
  EXPECT_DOUBLE_EQ(edged.property("content", "width").toDouble(), 268.0);
}

TEST(EdgeBannerView, ToneColoursAndALongTextWrapsWhileTheTrailingStaysBeside) {
  ViewHarness view(AppearanceValues{.dark = true});
  ASSERT_TRUE(
      view.loadData("import QtQuick\nimport Corvane.Kit\nEdgeBanner { width: 400; tone: Tone.AmberMark;"
                    " symbol: 'exclamationmark.triangle'; text: 'word '.repeat(40)\n"
                    "  SquareButton { objectName: 'action'; text: 'Fix'; kind: SquareButtonStyle.Normal } }\n"));
  view.settle();
  EXPECT_EQ(colourOf(view, "edgeBannerStripe"), brandColor(BrandColor::amber, true));
  EXPECT_NEAR(colourOf(view, "edgeBannerFill").alphaF(), 0.09, 0.003);
  EXPECT_GT(view.property("edgeBannerText", "lineCount").toInt(), 1);
  auto* text = view.find("edgeBannerText");
  auto* action = view.find("action");
  const double textRight = text->mapToScene(QPointF(text->width(), 0)).x();
  const double actionLeft = action->mapToScene(QPointF(0, 0)).x();
  EXPECT_GE(actionLeft - textRight, 18.0);  // the row's 10 and the least gap of 8
  EXPECT_LE(action->mapToScene(QPointF(action->width(), 0)).x(), 400.0 - 14.0 + 0.5);
  // The controls keep to their own width at the trailing edge; the text has all the rest.
  EXPECT_NEAR(action->mapToScene(QPointF(action->width(), 0)).x(), 400.0 - 14.0, 0.5);
}

TEST(EdgeBannerView, WithoutControlsTheTextTakesTheBannersWidth) {
  ViewHarness view;
  ASSERT_TRUE(
      view.loadData("import QtQuick\nimport Corvane.Kit\nEdgeBanner { width: 400; tone: Tone.AmberMark;"
                    " symbol: 'bolt'; text: 'word '.repeat(40) }\n"));
  view.settle();
  auto* text = view.find("edgeBannerText");
  ASSERT_NE(text, nullptr);
  EXPECT_GE(text->mapToScene(QPointF(text->width(), 0)).x(), 400.0 - 14.0 - 18.0 - 0.5)
      << "only the row's spacing and the least gap after the text are left over";
}

TEST(PlateTextsView, CaptionInCapitalsHeaderCutToOneLineAndTagsAtTheirSize) {
  ViewHarness view;
  ASSERT_TRUE(view.loadData(
      "import QtQuick\nimport Corvane.Kit\nColumn {\n"
      "  PlateCaption { text: 'Devices' }\n"
      "  PlateHeaderText { objectName: 'header'; width: 40; text: 'A very long header'; alignment: Qt.AlignRight }\n"
      "  PlateTag { objectName: 'plateTag'; text: 'NEW'; tone: Tone.Amber }\n"
      "  OutlineTag { objectName: 'quietTag'; title: 'TCP'; tone: Tone.Accent; quiet: true }\n"
      "  LetterTile { name: 'firefox'; size: 30 } }\n"));
  EXPECT_EQ(view.property("plateCaptionText", "text").toString(), "DEVICES");
  EXPECT_EQ(view.property("header", "lineCount").toInt(), 1);
  EXPECT_TRUE(view.property("header", "truncated").toBool());
  EXPECT_EQ(view.property("header", "horizontalAlignment").toInt(), static_cast<int>(Qt::AlignRight));
  auto border = [&](const char* name) {
    return view.find(name)->property("border").value<QObject*>()->property("color").value<QColor>();
  };
  EXPECT_NEAR(border("plateTag").alphaF(), 0.5, 0.003);
  EXPECT_EQ(border("quietTag"), brandColor(BrandColor::plateHairline, false));
  EXPECT_EQ(view.property("outlineTagText", "color").value<QColor>(), brandColor(BrandColor::accent, false));
  EXPECT_EQ(view.property("letterTileText", "text").toString(), "F");
  EXPECT_NEAR(view.property("letterTileText", "font").value<QFont>().pixelSize(), 14, 1);
}

TEST(PulseChartView, BarsPerSampleTheAxisOnlyWhenAskedAndTheSummary) {
  QVariantList samples;
  for (int k = 0; k < 30; ++k) {
    samples.append(QVariantMap{{"start", 1717999200.0 - (29 - k) * 60}, {"verdict", 0}, {"count", 1}});
    samples.append(QVariantMap{{"start", 1717999200.0 - (29 - k) * 60}, {"verdict", 1}, {"count", k == 3 ? 2 : 0}});
  }
  ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Kit", "PulseChart", {{"samples", samples}, {"chartHeight", 56}}));
  view.root()->setProperty("width", 300);
  view.settle();
  EXPECT_NE(view.findObject("pulseBar30"), nullptr);
  EXPECT_EQ(view.findObject("pulseBar31"), nullptr);
  EXPECT_EQ(view.findObject("pulseMark0"), nullptr);
  EXPECT_DOUBLE_EQ(view.property("pulseBaseline", "y").toDouble(), 55.0);
  EXPECT_EQ(view.root()->property("implicitHeight").toDouble(), 56.0);
  EXPECT_EQ(view.root()->property("layout").toMap().value("accessibleValue").toString(),
            "30 allowed, 2 denied, 0 asked");
  view.root()->setProperty("showsAxis", true);
  view.settle();
  EXPECT_NE(view.findObject("pulseMark0"), nullptr);
  EXPECT_NE(view.findObject("pulseGrid0"), nullptr);

  ViewHarness empty;
  ASSERT_TRUE(empty.load("Corvane.Kit", "PulseChart", {{"samples", QVariantList{}}, {"chartHeight", 56}}));
  EXPECT_EQ(empty.findObject("pulseBar0"), nullptr);
  EXPECT_TRUE(empty.find("pulseBaseline")->isVisible());
}

TEST(NetworkLockBannerView, TurnOffEndsTheNetworkLockThenTravelModeAndTheUpdateBannerTakesPrecedence) {
  testing::FakeModelLink link;
  link.values = {true, true, std::nullopt};
  ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Kit", "NetworkLockBanner", {{"model", QVariant::fromValue<QObject*>(&link)}}));
  view.root()->setProperty("width", 700);
  view.settle();
  EXPECT_TRUE(view.root()->property("visible").toBool());
  auto* strip = view.find("networkLockStrip");
  auto inStrip = [&](const char* name) { return strip->findChild<QQuickItem*>(name); };
  EXPECT_EQ(inStrip("lockStripText")->property("text").toString(),
            "Network Lock is on. This computer is cut off from the network, allowed apps included.");
  EXPECT_EQ(inStrip("lockStripBar")->property("color").value<QColor>(), brandColor(BrandColor::red, false));
  ASSERT_TRUE(view.click("turnOffButton"));
  ASSERT_EQ(link.restrictionsSet.size(), 1u);
  EXPECT_EQ(link.restrictionsSet[0], std::make_pair(false, true));
  EXPECT_EQ(inStrip("lockStripText")->property("text").toString(),
            "Travel Mode is on. Only connections a rule allows get through.");
  EXPECT_EQ(inStrip("lockStripBar")->property("color").value<QColor>(), brandColor(BrandColor::amber, false));

  link.record = UpdateLockState{false};
  link.set({true, false, link.clock + 60});
  view.settle();
  EXPECT_FALSE(strip->isVisible());
  EXPECT_TRUE(view.find("updateLockBanner")->isVisible());
  EXPECT_FALSE(view.find("restartNowButton")->isVisible());
  ASSERT_TRUE(view.click("unlockNowButton"));
  ASSERT_EQ(link.lifts.size(), 1u);
  link.pendingLift(true);
  EXPECT_EQ(link.unlocks, std::vector<bool>{true});
  link.record = UpdateLockState{true};
  link.set(link.values);
  view.settle(50);  // the row makes room for the second button
  ASSERT_TRUE(view.click("restartNowButton"));
  EXPECT_EQ(link.restarts, 1);

  // Nothing restricts the network: nothing shows.
  link.set({});
  view.settle();
  EXPECT_FALSE(view.root()->property("visible").toBool());
  EXPECT_DOUBLE_EQ(view.root()->property("implicitHeight").toDouble(), 0.0);
}

TEST(AppVerdictPickerView, ShowsTheAppWideVerdictAndAChoiceReplacesIt) {
  testing::FakeModelLink link;
  link.verdict = Verdict::allow;
  ViewHarness view;
  ASSERT_TRUE(
      view.load("Corvane.Kit", "AppVerdictPicker",
                {{"model", QVariant::fromValue<QObject*>(&link)},
                 {"identity", QVariantMap{{"signingIdentifier", "com.example.mail"}, {"path", "/usr/bin/mail"}}},
                 {"simple", true}}));
  EXPECT_EQ(view.property("segmentTitle0", "text").toString(), "Allow");
  EXPECT_EQ(view.property("segmentTitle1", "text").toString(), "Ask");
  EXPECT_EQ(view.property("segmentTitle2", "text").toString(), "Block");
  EXPECT_TRUE(view.property("segment0", "chosen").toBool());
  ASSERT_TRUE(view.click("segment1"));
  ASSERT_EQ(link.verdictsSet.size(), 1u);
  EXPECT_EQ(link.verdictsSet[0].first, std::nullopt);  // ask: no app-wide rule
  EXPECT_EQ(link.verdictsSet[0].second.signingIdentifier, "com.example.mail");
  EXPECT_TRUE(view.property("segment1", "chosen").toBool());
  // A change of the rules from elsewhere shows at once.
  link.verdict = Verdict::deny;
  Q_EMIT link.changed();
  view.settle();
  EXPECT_TRUE(view.property("segment2", "chosen").toBool());
  view.root()->setProperty("simple", false);
  view.settle();
  EXPECT_EQ(view.property("segmentTitle0", "text").toString(), "Allow all");
  EXPECT_EQ(view.property("segmentTitle2", "text").toString(), "Deny all");
}

TEST(KitGalleryPanesView, LoadsInEveryAppearanceWithoutWarnings) {
  for (const AppearanceValues appearance :
       {AppearanceValues{}, AppearanceValues{.dark = true}, AppearanceValues{.increasedContrast = true},
        AppearanceValues{.dark = true, .increasedContrast = true}}) {
    ViewHarness view(appearance);
    ASSERT_TRUE(view.load("Corvane.Kit", "KitGalleryPanes"));
    view.settle(50);
    EXPECT_NE(view.findObject("galleryPulse"), nullptr);
    EXPECT_EQ(view.property("galleryLockBanner", "visible").toBool(), true);
    EXPECT_FALSE(
        view.grab(QStringLiteral("kit-gallery-2%1%2.png")
                      .arg(appearance.dark ? "-dark" : "-light", appearance.increasedContrast ? "-contrast" : ""))
            .isEmpty());
  }
}

TEST(KitGalleryWindowView, ShowsEachPageInTurn) {
  ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Kit", "KitGalleryWindow"));
  view.settle();
  EXPECT_NE(view.findObject("galleryBoxPlain"), nullptr);
  EXPECT_EQ(view.findObject("galleryPulse"), nullptr);
  auto* pages = view.find("galleryPages");
  ASSERT_NE(pages, nullptr);
  // A repeater's tabs are visual children only.
  std::function<QQuickItem*(QQuickItem*)> tab = [&](QQuickItem* item) -> QQuickItem* {
    if (item->objectName() == "tab1") return item;
    for (QQuickItem* child : item->childItems()) {
      if (QQuickItem* found = tab(child)) return found;
    }
    return nullptr;
  };
  ASSERT_TRUE(view.click(tab(pages)));
  view.settle(50);
  EXPECT_NE(view.findObject("galleryPulse"), nullptr);
  EXPECT_EQ(view.findObject("galleryBoxPlain"), nullptr);
}

}  // namespace
}  // namespace corvane
