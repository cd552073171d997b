// The kit's controls loaded through the view harness: their texts, states and clicks, and the
// gallery that shows them all.

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <QFont>
#include <QSignalSpy>
#include <QVariantList>

#include "ViewHarness.hpp"
#include "corvane/app/kit/BrandColors.hpp"
#include "corvane/app/kit/TypeScale.hpp"
#include "corvane/app/kit/VerdictChartsQml.hpp"

namespace corvane {
namespace {

using testing::ViewHarness;

QVariantMap option(const QString& value, const QString& title, Tone tone) {
  return {{"value", value}, {"title", title}, {"tone", QVariant::fromValue(tone)}};
}

QVariantList threeOptions() {
  return {option("a", "Once", Tone::Accent), option("b", "Until Restart", Tone::Red),
          option("c", "Forever", Tone::Success)};
}

QColor colourOf(const ViewHarness& view, const QString& name, const char* property = "color") {
  return view.property(name, property).value<QColor>();
}

TEST(FlatSegmentedView, ShowsDividersBetweenSegmentsAndRaisesTheChosenOne) {
  ViewHarness view;
  ASSERT_TRUE(
      view.load("Corvane.Kit", "FlatSegmented", {{"label", "Scope"}, {"options", threeOptions()}, {"selection", "b"}}));
  EXPECT_FALSE(view.property("divider0", "visible").toBool());
  EXPECT_TRUE(view.property("divider1", "visible").toBool());
  EXPECT_TRUE(view.property("divider2", "visible").toBool());
  EXPECT_EQ(view.property("divider1", "width").toDouble(), 1.0);
  EXPECT_EQ(view.property("segmentTitle1", "text").toString(), "Until Restart");
  EXPECT_FALSE(view.property("segment0", "chosen").toBool());
  EXPECT_TRUE(view.property("segment1", "chosen").toBool());
  EXPECT_FALSE(view.property("segment2", "chosen").toBool());
  // Untinted: the chosen one is raised on the elevated fill and underlined in its tint.
  EXPECT_EQ(colourOf(view, "segment1"), brandColor(BrandColor::elevated, false));
  EXPECT_EQ(colourOf(view, "underline1"), brandColor(BrandColor::red, false));
  EXPECT_EQ(colourOf(view, "segment0").alpha(), 0);
  EXPECT_EQ(colourOf(view, "segmentTitle1"), foregroundColor(ForegroundLevel::primary, {}));
}

TEST(FlatSegmentedView, AClickChoosesTheSegmentAndSignalsItsValue) {
  ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Kit", "FlatSegmented",
                        {{"label", "Scope"}, {"options", threeOptions()}, {"selection", "nothing"}}));
  for (const char* name : {"segment0", "segment1", "segment2"}) EXPECT_FALSE(view.property(name, "chosen").toBool());
  QSignalSpy picked(view.root(), SIGNAL(picked(QVariant)));
  ASSERT_TRUE(view.click("segment2"));
  EXPECT_EQ(view.root()->property("selection").toString(), "c");
  EXPECT_TRUE(view.property("segment2", "chosen").toBool());
  ASSERT_TRUE(view.click("segment2"));  // choosing it again signals again
  ASSERT_EQ(picked.size(), 2);
  EXPECT_EQ(picked.at(0).at(0).toString(), "c");
}

TEST(FlatSegmentedView, TintedColoursTheChosenSegmentWithItsTint) {
  ViewHarness view(AppearanceValues{.dark = true});
  ASSERT_TRUE(view.load("Corvane.Kit", "FlatSegmented",
                        {{"label", "Verdict"}, {"options", threeOptions()}, {"selection", "c"}, {"tinted", true}}));
  const QColor green = brandColor(BrandColor::green, true);
  EXPECT_EQ(colourOf(view, "segmentTitle2"), green);
  EXPECT_EQ(colourOf(view, "underline2"), green);
  EXPECT_EQ(colourOf(view, "segment2").rgb(), green.rgb());
  EXPECT_NEAR(colourOf(view, "segment2").alphaF(), 0.14, 0.01);
  EXPECT_EQ(colourOf(view, "segmentTitle0").rgba(), foregroundColor(ForegroundLevel::secondary, {.dark = true}).rgba());
}

TEST(FlatSegmentedView, ShortTitlesKeepTheMinimumWidthAndOneOptionHasNoDivider) {
  for (const bool large : {false, true}) {
    ViewHarness view;
    ASSERT_TRUE(view.load("Corvane.Kit", "FlatSegmented",
                          {{"label", "Mode"},
                           {"options", QVariantList{option("on", "On", Tone::Accent)}},
                           {"selection", "on"},
                           {"large", large}}));
    EXPECT_GE(view.property("segment0", "width").toDouble(), large ? 64.0 : 52.0);
    EXPECT_FALSE(view.property("divider0", "visible").toBool());
    EXPECT_EQ(view.findObject("segment1"), nullptr);
  }
}

TEST(CapLabelView, ShowsItsTextInUpperCaseAndKeepsTheGivenText) {
  ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Kit", "CapLabel", {{"text", "Remote host"}}));
  EXPECT_EQ(view.property("capLabelText", "text").toString(), "REMOTE HOST");
  EXPECT_EQ(view.root()->property("text").toString(), "Remote host");
}

TEST(WellFieldView, ShowsThePromptUntilTheUserTypes) {
  ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Kit", "WellField", {{"label", "Host"}, {"text", ""}, {"prompt", "example.com"}}));
  EXPECT_TRUE(view.property("wellPrompt", "visible").toBool());
  EXPECT_EQ(view.property("wellPrompt", "text").toString(), "example.com");
  QSignalSpy edited(view.root(), SIGNAL(edited(QString)));
  ASSERT_TRUE(view.click("wellInput"));
  view.type("a.io");
  EXPECT_EQ(view.root()->property("text").toString(), "a.io");
  EXPECT_FALSE(view.property("wellPrompt", "visible").toBool());
  EXPECT_EQ(edited.size(), 4);
  // The label is the accessible name only: no text of the field shows it.
  EXPECT_NE(view.property("wellPrompt", "text").toString(), "Host");
}

TEST(SquareButtonView, ClicksAnywhereOnItsPaddedRectangleAndNotWhenDisabled) {
  ViewHarness view;
  ASSERT_TRUE(view.loadData(
      "import QtQuick\nimport Corvane.Kit\nRow {\n"
      "  SquareButton { objectName: 'go'; text: 'Turn On'; kind: SquareButtonStyle.Primary }\n"
      "  SquareButton { objectName: 'off'; text: 'Remove'; kind: SquareButtonStyle.Destructive; enabled: false }\n"
      "  SquareButton { objectName: 'link'; text: 'Details'; kind: SquareButtonStyle.Link }\n}\n"));
  QSignalSpy go(view.findObject("go"), SIGNAL(clicked()));
  QSignalSpy off(view.findObject("off"), SIGNAL(clicked()));
  ASSERT_TRUE(view.click("go"));
  ASSERT_TRUE(view.click("off"));
  EXPECT_EQ(go.size(), 1);
  EXPECT_EQ(off.size(), 0);
  EXPECT_DOUBLE_EQ(view.property("off", "opacity").toDouble(), 0.45);
  EXPECT_EQ(colourOf(view, "go"), brandColor(BrandColor::accent, false));
  // A link sits close to its neighbours: 4 points each side of its label.
  auto* link = view.find("link");
  auto* label = link->findChild<QQuickItem*>("buttonLabel");
  ASSERT_NE(label, nullptr);
  EXPECT_DOUBLE_EQ(link->implicitWidth() - label->implicitWidth(), 8.0);
  EXPECT_EQ(link->property("color").value<QColor>().alpha(), 0);
}

TEST(SquareMenuView, GrowsWithItsTitleAndOpensItsItems) {
  ViewHarness view;
  ASSERT_TRUE(
      view.loadData("import QtQuick\nimport QtQuick.Controls\nimport Corvane.Kit\nItem { width: 60; height: 200\n"
                    "  SquareMenu { objectName: 'menu'; title: 'A title longer than its container'; tone: Tone.Accent\n"
                    "    MenuItem { text: 'First' } } }\n"));
  auto* menu = view.find("menu");
  auto* title = menu->findChild<QQuickItem*>("squareMenuTitle");
  ASSERT_NE(title, nullptr);
  EXPECT_GT(menu->width(), title->implicitWidth() + 16);
  EXPECT_EQ(title->property("color").value<QColor>(), brandColor(BrandColor::accent, false));
  EXPECT_FALSE(menu->property("open").toBool());
  ASSERT_TRUE(view.click("menu"));
  view.settle();
  EXPECT_TRUE(menu->property("open").toBool());
}

TEST(HairlineBoxView, FollowsTheAppearanceAndTheContrast) {
  ViewHarness view;
  ASSERT_TRUE(
      view.loadData("import QtQuick\nimport Corvane.Kit\nHairlineBox { padding: 0; fill: false; raised: false\n"
                    "  Item { objectName: 'content'; implicitWidth: 40; implicitHeight: 20 } }\n"));
  EXPECT_EQ(view.root()->property("implicitWidth").toDouble(), 40.0);
  EXPECT_EQ(colourOf(view, "boxFill"), brandColor(BrandColor::surface, false));
  EXPECT_EQ(colourOf(view, "boxSheen"), brandColor(BrandColor::sheen, false));
  auto outline = [&] {
    return view.find("boxOutline")->property("border").value<QObject*>()->property("color").value<QColor>();
  };
  EXPECT_EQ(outline(), brandColor(BrandColor::hairline, false));
  view.setAppearance({.dark = true});
  view.settle();
  EXPECT_EQ(colourOf(view, "boxFill"), brandColor(BrandColor::surface, true));
  EXPECT_EQ(colourOf(view, "boxSheen"), brandColor(BrandColor::sheen, true));
  view.setAppearance({.dark = true, .increasedContrast = true});
  view.settle();
  EXPECT_EQ(outline(), foregroundColor(ForegroundLevel::secondary, {.dark = true, .increasedContrast = true}));
  EXPECT_EQ(colourOf(view, "boxFill"), brandColor(BrandColor::surface, true));
}

TEST(HairlineBoxView, RaisedChangesOnlyTheFillAndFillStretchesTheContent) {
  ViewHarness view;
  ASSERT_TRUE(
      view.loadData("import QtQuick\nimport Corvane.Kit\nHairlineBox { width: 200; height: 100; padding: 8; fill: "
                    "true; raised: true\n"
                    "  Item { objectName: 'content'; implicitWidth: 40; implicitHeight: 20 } }\n"));
  EXPECT_EQ(colourOf(view, "boxFill"), brandColor(BrandColor::raisedSurface, false));
  EXPECT_EQ(view.property("content", "width").toDouble(), 184.0);
  EXPECT_EQ(view.property("content", "height").toDouble(), 84.0);
}

int dividers(const ViewHarness& view) {
  int count = 0;
  while (view.findObject(QStringLiteral("settingsDivider%1").arg(count))) ++count;
  return count;
}

TEST(SettingsGroupView, AHairlineBetweenRowsAndOnlyTheCaptionAndFooterGiven) {
  struct Case {
    const char* rows;
    int dividers;
  } const cases[] = {
      {"SettingsRow { label: 'One'; help: '' }", 0},
      {"SettingsRow { label: 'One'; help: '' } SettingsRow { label: 'Two'; help: '' } SettingsRow { label: 'Three'; "
       "help: '' }",
       2},
      // A loop gives each of its items as a row.
      {"SettingsRow { label: 'First'; help: '' } Repeater { model: 3; SettingsRow { required property int index; "
       "label: 'Row ' + index; help: '' } }",
       3},
  };
  for (const Case& c : cases) {
    ViewHarness view;
    ASSERT_TRUE(view.loadData(
        QByteArray("import QtQuick\nimport Corvane.Kit\nSettingsGroup { width: 400; title: ''; footer: ''\n") + c.rows +
        "\n}\n"));
    view.settle();
    EXPECT_EQ(dividers(view), c.dividers) << c.rows;
    EXPECT_FALSE(view.property("settingsGroupTitle", "visible").toBool());
    EXPECT_FALSE(view.property("settingsGroupFooter", "visible").toBool());
  }
  ViewHarness view;
  ASSERT_TRUE(view.loadData(
      "import QtQuick\nimport Corvane.Kit\nSettingsGroup { width: 400; title: 'Filter'; footer: 'A note.'\n"
      "  SettingsRow { label: 'One'; help: '' } }\n"));
  EXPECT_EQ(view.property("capLabelText", "text").toString(), "FILTER");
  EXPECT_TRUE(view.property("settingsGroupFooter", "visible").toBool());
}

TEST(SettingsRowView, KeepsFortyPointsAndGrowsWithItsWrappedHelp) {
  ViewHarness view;
  ASSERT_TRUE(
      view.loadData("import QtQuick\nimport Corvane.Kit\nColumn { width: 900\n"
                    "  SettingsRow { objectName: 'short'; width: 900; label: 'Short'; help: '' }\n"
                    "  SettingsRow { objectName: 'long'; width: 900; label: 'Long'; help: 'word '.repeat(80) } }\n"));
  EXPECT_DOUBLE_EQ(view.find("short")->implicitHeight(), 40.0);
  EXPECT_FALSE(view.property("settingsRowHelp", "visible").toBool());
  auto* help = view.find("long")->findChild<QQuickItem*>("settingsRowHelp");
  ASSERT_NE(help, nullptr);
  EXPECT_LE(help->width(), 420.0);
  EXPECT_GT(help->property("lineCount").toInt(), 2);
  EXPECT_GT(view.find("long")->implicitHeight(), help->implicitHeight());
}

TEST(SettingsSwitchRowView, AClickFlipsTheSwitch) {
  ViewHarness view;
  ASSERT_TRUE(view.load(
      "Corvane.Kit", "SettingsSwitchRow",
      {{"title", "Filter connections"}, {"help", ""}, {"isOn", false}, {"tone", QVariant::fromValue(Tone::Red)}}));
  QSignalSpy toggled(view.root(), SIGNAL(toggled(bool)));
  EXPECT_EQ(view.property("settingsRowLabel", "text").toString(), "Filter connections");
  EXPECT_DOUBLE_EQ(view.property("settingsSwitch", "width").toDouble(), 28.0);
  ASSERT_TRUE(view.click("settingsSwitch"));
  EXPECT_TRUE(view.root()->property("isOn").toBool());
  EXPECT_EQ(colourOf(view, "settingsSwitch"), brandColor(BrandColor::red, false));
  ASSERT_EQ(toggled.size(), 1);
  EXPECT_TRUE(toggled.at(0).at(0).toBool());
}

TEST(WideButtonView, ADisabledPrimaryKeepsItsBlueFaded) {
  ViewHarness view(AppearanceValues{.dark = true});
  ASSERT_TRUE(
      view.loadData("import QtQuick\nimport Corvane.Kit\nWideButton { text: 'Allow'; kind: WideButtonStyle.Primary; "
                    "enabled: false }\n"));
  EXPECT_EQ(view.root()->property("color").value<QColor>(), QColor(24, 95, 165));
  EXPECT_DOUBLE_EQ(view.root()->property("opacity").toDouble(), 0.45);
  EXPECT_EQ(view.property("buttonLabel", "color").value<QColor>(), QColor(Qt::white));
}

TEST(KeyCapAndOutcomeBoxView, TakeTheirTintOrTheirDefaultOutline) {
  ViewHarness view;
  ASSERT_TRUE(
      view.loadData("import QtQuick\nimport Corvane.Kit\nColumn {\n"
                    "  KeyCap { objectName: 'plain'; text: 'Q' }\n"
                    "  KeyCap { objectName: 'red'; text: 'R'; tone: Tone.Red }\n"
                    "  OutcomeBox { objectName: 'outcome'; text: 'No rule matches.' } }\n"));
  auto border = [&](const char* name) {
    return view.find(name)->property("border").value<QObject*>()->property("color").value<QColor>();
  };
  EXPECT_EQ(border("plain").rgba(), brandColor(BrandColor::plateHairline, false).rgba());
  EXPECT_EQ(border("red").rgba(), withOpacity(brandColor(BrandColor::red, false), 0.6).rgba());
  EXPECT_EQ(border("outcome").rgba(), brandColor(BrandColor::hairline, false).rgba());
  EXPECT_EQ(view.property("outcomeText", "text").toString(), "No rule matches.");
}

TEST(PaletteView, AToneBindingFollowsTheAppearance) {
  ViewHarness view;
  ASSERT_TRUE(
      view.loadData("import QtQuick\nimport Corvane.Kit\n"
                    "Rectangle { objectName: 'tone'; width: 10; height: 10; color: Colors.toneColors[Tone.Amber] }\n"));
  EXPECT_EQ(view.root()->property("color").value<QColor>(), brandColor(BrandColor::rulesAmber, false));
  view.setAppearance({.dark = true});
  EXPECT_EQ(view.root()->property("color").value<QColor>(), brandColor(BrandColor::rulesAmber, true));
  EXPECT_TRUE(view.warnings().isEmpty()) << view.warnings().join("\n").toStdString();
}

TEST(TypeScaleView, TheNamedSizesReachQmlAndRiseInOrder) {
  const int sizes[] = {TypeScale::micro(),   TypeScale::footnote(),    TypeScale::caption(),    TypeScale::body(),
                       TypeScale::callout(), TypeScale::subheadline(), TypeScale::headline(),   TypeScale::title3(),
                       TypeScale::title2(),  TypeScale::title(),       TypeScale::largeTitle(), TypeScale::display(),
                       TypeScale::hero()};
  for (std::size_t i = 1; i < std::size(sizes); ++i) EXPECT_LT(sizes[i - 1], sizes[i]) << "size " << i;
  ViewHarness view;
  ASSERT_TRUE(
      view.loadData("import QtQuick\nimport Corvane.Kit\nColumn {\n"
                    "  Text { objectName: 'caption'; text: 'a'; font.pixelSize: Fonts.caption }\n"
                    "  Text { objectName: 'hero'; text: 'b'; font.pixelSize: Fonts.hero } }\n"));
  EXPECT_EQ(view.property("caption", "font").value<QFont>().pixelSize(), TypeScale::caption());
  EXPECT_EQ(view.property("hero", "font").value<QFont>().pixelSize(), TypeScale::hero());
}

// A family in QML is one of the kit's: the monospaced one, the application's own beside it, and
// the choice between them by a model's flag; all of them reach the text they are bound to.
TEST(TypeScaleView, TheFamiliesReachQml) {
  ViewHarness view;
  ASSERT_TRUE(
      view.loadData("import QtQuick\nimport Corvane.Kit\nColumn {\n"
                    "  Text { objectName: 'code'; text: 'a'; font.family: Fonts.family(true) }\n"
                    "  Text { objectName: 'prose'; text: 'b'; font.family: Fonts.family(false) }\n"
                    "  Text { objectName: 'standard'; text: 'c'; font.family: Fonts.standard } }\n"));
  EXPECT_EQ(view.property("code", "font").value<QFont>().family(), TypeScale::monospace());
  EXPECT_EQ(view.property("prose", "font").value<QFont>().family(), QGuiApplication::font().family());
  EXPECT_EQ(view.property("standard", "font").value<QFont>().family(), QGuiApplication::font().family());
  EXPECT_NE(TypeScale::family(true), TypeScale::family(false));
}

TEST(KeyCapView, AMacsCommandKeyReadsCtrl) {
  ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Kit", "KeyCap", {{"text", QString::fromUtf8("\u2318D")}}));
  EXPECT_EQ(view.property("keyCapText", "text").toString(), "Ctrl+D");
  EXPECT_EQ(view.root()->property("text").toString(), QString::fromUtf8("\u2318D"));  // as given
}

TEST(VerdictTagView, TheVerdictsWordOrTheTitleInItsColour) {
  struct Case {
    const char* verdict;
    const char* title;
    const char* shown;
    BrandColor color;
  } const cases[] = {{"Allow", "", "Allow", BrandColor::accent},
                     {"Deny", "", "Deny", BrandColor::red},
                     {"Ask", "", "Ask", BrandColor::amber},
                     {"Deny", "Blocked by profile", "Blocked by profile", BrandColor::red}};
  for (const Case& c : cases) {
    ViewHarness view(AppearanceValues{.dark = true});
    ASSERT_TRUE(view.loadData(QByteArray("import QtQuick\nimport Corvane.Kit\nVerdictTag { verdict: VerdictStyle.") +
                              c.verdict + "; title: '" + c.title + "' }\n"));
    EXPECT_EQ(view.property("verdictTagText", "text").toString(), c.shown);
    EXPECT_EQ(view.property("verdictTagText", "color").value<QColor>(), brandColor(c.color, true));
  }
}

TEST(VerdictShareBarView, EmptyIsOneGreyBarAndSegmentsRunAllowedAskedDenied) {
  ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Kit", "VerdictShareBar",
                        {{"tally", QVariantMap{{"allowed", 0}, {"denied", 0}, {"asked", 0}}}, {"barHeight", 6}}));
  EXPECT_TRUE(view.property("shareBarEmpty", "visible").toBool());
  EXPECT_EQ(view.findObject("shareSegment0"), nullptr);

  ViewHarness mixed;
  ASSERT_TRUE(mixed.load("Corvane.Kit", "VerdictShareBar",
                         {{"tally", QVariantMap{{"allowed", 2}, {"denied", 1}, {"asked", 1}}}, {"barHeight", 6}}));
  mixed.root()->setProperty("width", 102);
  mixed.settle();
  EXPECT_FALSE(mixed.property("shareBarEmpty", "visible").toBool());
  EXPECT_EQ(mixed.property("shareSegment0", "color").value<QColor>(), brandColor(BrandColor::selection, false));
  EXPECT_EQ(mixed.property("shareSegment1", "color").value<QColor>(), brandColor(BrandColor::amber, false));
  EXPECT_EQ(mixed.property("shareSegment2", "color").value<QColor>(), brandColor(BrandColor::red, false));
  EXPECT_DOUBLE_EQ(mixed.property("shareSegment0", "width").toDouble(), 50.0);
}

// One item draws every column: its columns are laid out as sparklineColumns says, and its picture
// has the allowed part in the selection blue at the bottom, the denied part in red above it, and a
// tick on a quiet column's bottom line only.
TEST(SparklineView, DrawsAllowedUnderDeniedAndTicksForQuietColumns) {
  QVariantList buckets;
  for (int i = 0; i < 30; ++i) buckets.append(QVariantMap{{"allowed", i == 4 ? 2 : 0}, {"denied", i == 4 ? 1 : 0}});
  ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Kit", "Sparkline", {{"buckets", buckets}}));
  view.settle();
  const QVariantList columns = view.property("sparkColumns", "columns").toList();
  ASSERT_EQ(columns.size(), 30);
  EXPECT_TRUE(columns[0].toMap().value("tick").toBool());
  const QVariantMap busy = columns[4].toMap();
  EXPECT_FALSE(busy.value("tick").toBool());
  EXPECT_DOUBLE_EQ(busy.value("allowedHeight").toDouble(), 12.0);
  EXPECT_DOUBLE_EQ(busy.value("deniedHeight").toDouble(), 6.0);
  EXPECT_EQ(view.property("sparkColumns", "columns").toList(),
            VerdictChartGeometry::columnsTo(sparklineColumns(VerdictChartGeometry::bucketsFrom(buckets), 64, 18)));

  const QImage picture = view.grabImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_GE(picture.height(), 18);
  const auto centre = [&](const QVariantMap& column) {
    return static_cast<int>(column.value("x").toDouble() + column.value("width").toDouble() / 2);
  };
  EXPECT_EQ(QColor(picture.pixel(centre(busy), 16)), brandColor(BrandColor::selection, false))
      << "allowed at the bottom";
  EXPECT_EQ(QColor(picture.pixel(centre(busy), 3)), brandColor(BrandColor::red, false)) << "denied on top";
  const QVariantMap quiet = columns[0].toMap();
  EXPECT_NE(picture.pixel(centre(quiet), 17), picture.pixel(centre(quiet), 10)) << "a quiet column's tick";
  EXPECT_EQ(picture.pixel(centre(quiet), 10), picture.pixel(centre(quiet), 2)) << "nothing above the tick";

  ViewHarness none;
  ASSERT_TRUE(none.load("Corvane.Kit", "Sparkline", {{"buckets", QVariantList{}}}));
  EXPECT_TRUE(none.property("sparkColumns", "columns").toList().isEmpty());
}

TEST(SectionTitleView, TheDetailShowsOnlyWhenGiven) {
  ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Kit", "SectionTitle", {{"title", "Apps"}}));
  EXPECT_EQ(view.property("sectionTitleText", "text").toString(), "Apps");
  EXPECT_FALSE(view.property("sectionDetailText", "visible").toBool());
  view.root()->setProperty("detail", "12 programs");
  EXPECT_TRUE(view.property("sectionDetailText", "visible").toBool());
}

TEST(InstrumentStripView, StacksTheLeadWhenTheCellsDoNotFit) {
  const QByteArray strip =
      "import QtQuick\nimport Corvane.Kit\nInstrumentStrip { width: %1; leadWidth: 200; cellMinWidth: 110\n"
      "  lead: Item { implicitWidth: 100; implicitHeight: 40 }\n"
      "  InstrumentCell { objectName: 'first'; title: 'Allowed'; value: '12'; tone: Tone.Accent;"
      "    share: ({ allowed: 12, denied: 0, asked: 0 }) }\n"
      "  InstrumentCell { title: 'Denied'; value: '3'; tone: Tone.Red; detail: 'today' } }\n";
  ViewHarness wide;
  ASSERT_TRUE(wide.loadData(QString::fromLatin1(strip).arg(700).toLatin1()));
  wide.settle();
  EXPECT_FALSE(wide.root()->property("stacked").toBool());
  EXPECT_FALSE(wide.property("stripHairline", "visible").toBool());
  EXPECT_NE(wide.findObject("stripDivider1"), nullptr);
  EXPECT_EQ(wide.findObject("stripDivider2"), nullptr);
  EXPECT_DOUBLE_EQ(wide.property("first", "x").toDouble(), 201.0);
  EXPECT_EQ(wide.property("instrumentValue", "color").value<QColor>(), brandColor(BrandColor::accent, false));
  EXPECT_TRUE(wide.property("instrumentShare", "visible").toBool());

  ViewHarness narrow;
  ASSERT_TRUE(narrow.loadData(QString::fromLatin1(strip).arg(400).toLatin1()));
  narrow.settle();
  EXPECT_TRUE(narrow.root()->property("stacked").toBool());
  EXPECT_TRUE(narrow.property("stripHairline", "visible").toBool());
  EXPECT_DOUBLE_EQ(narrow.property("first", "x").toDouble(), 0.0);
  EXPECT_GT(narrow.property("first", "y").toDouble() + narrow.find("first")->parentItem()->y(), 40.0);
}

TEST(SmallMarksView, HeadingTagAndEdge) {
  ViewHarness view;
  ASSERT_TRUE(
      view.loadData("import QtQuick\nimport Corvane.Kit\nColumn {\n"
                    "  PlateHeading { title: 'Top programs' }\n"
                    "  TintTag { title: 'LIVE'; inkTone: Tone.Accent; tintTone: Tone.AccentTint }\n"
                    "  Item { width: 80; height: 30; StateEdge { objectName: 'edge'; tone: Tone.Red } } }\n"));
  EXPECT_EQ(view.property("plateHeadingTitle", "text").toString(), "Top programs");
  EXPECT_FALSE(view.property("plateHeadingDetail", "visible").toBool());
  EXPECT_EQ(view.property("tintTagText", "color").value<QColor>(), brandColor(BrandColor::accent, false));
  EXPECT_DOUBLE_EQ(view.property("edge", "height").toDouble(), 2.0);
  EXPECT_DOUBLE_EQ(view.property("edge", "width").toDouble(), 80.0);
  EXPECT_EQ(view.property("edge", "color").value<QColor>(), brandColor(BrandColor::red, false));
}

TEST(VerdictSegmentsView, OrderAndSimpleWordsChooseTheSegments) {
  ViewHarness view;
  ASSERT_TRUE(view.loadData(
      "import QtQuick\nimport Corvane.Kit\nVerdictSegments { label: 'Verdict'; selection: VerdictStyle.Deny;"
      " order: [VerdictStyle.Allow, VerdictStyle.Deny]; simpleWords: true }\n"));
  EXPECT_EQ(view.property("segmentTitle0", "text").toString(), "Allow");
  EXPECT_EQ(view.property("segmentTitle1", "text").toString(), "Block");
  EXPECT_EQ(view.findObject("segment2"), nullptr);
  EXPECT_TRUE(view.property("segment1", "chosen").toBool());
  EXPECT_EQ(view.property("segmentTitle1", "color").value<QColor>(), brandColor(BrandColor::red, false));
  QSignalSpy picked(view.root(), SIGNAL(picked(int)));
  ASSERT_TRUE(view.click("segment1"));  // choosing the chosen one again sets it again
  ASSERT_TRUE(view.click("segment0"));
  ASSERT_EQ(picked.size(), 2);
  EXPECT_EQ(picked.at(1).at(0).toInt(), 0);
  EXPECT_EQ(view.root()->property("selection").toInt(), 0);
}

TEST(VerdictChipSwitchView, TheCurrentVerdictIsAChipAndTheOthersSignalTheirs) {
  ViewHarness view;
  ASSERT_TRUE(view.loadData("import QtQuick\nimport Corvane.Kit\nVerdictChipSwitch { verdict: VerdictStyle.Ask }\n"));
  // Left to right: allow (0), ask (2), deny (1).
  const double allowX = view.find("chipSwitch0")->x();
  const double askX = view.find("chipSwitch2")->x();
  const double denyX = view.find("chipSwitch1")->x();
  EXPECT_LT(allowX, askX);
  EXPECT_LT(askX, denyX);
  EXPECT_FALSE(view.property("chipSwitchButton2", "enabled").toBool());
  QSignalSpy changed(view.root(), SIGNAL(changed(int)));
  ASSERT_TRUE(view.click("chipSwitchButton1"));
  ASSERT_EQ(changed.size(), 1);
  EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
  EXPECT_EQ(view.root()->property("verdict").toInt(), 2);  // the caller changes it, not the switch
}

TEST(VerdictSquareAndMarkView, ShapesAndLabelsPerVerdict) {
  ViewHarness view;
  ASSERT_TRUE(
      view.loadData("import QtQuick\nimport Corvane.Kit\nRow {\n"
                    "  VerdictSquare { objectName: 'none'; verdict: -1; size: 12 }\n"
                    "  VerdictSquare { objectName: 'ask'; verdict: VerdictStyle.Ask; size: 12 }\n"
                    "  VerdictMark { objectName: 'deny'; verdict: VerdictStyle.Deny; size: 16 } }\n"));
  EXPECT_EQ(view.find("none")->property("color").value<QColor>().alpha(), 0);
  EXPECT_EQ(view.find("ask")->property("color").value<QColor>(), brandColor(BrandColor::amber, false));
  EXPECT_EQ(view.find("deny")->property("shape").toString(), "octagon");
  auto* deny = view.find("deny");
  EXPECT_TRUE(deny->findChild<QQuickItem*>("markOctagon")->isVisible());
  EXPECT_FALSE(deny->findChild<QQuickItem*>("markSquare")->isVisible());
}

TEST(VerdictSquareAndMarkView, OnlyTheAllowMarkIsAFilledSquare) {
  for (const AppearanceValues appearance : {AppearanceValues{}, AppearanceValues{.dark = true}}) {
    ViewHarness view(appearance);
    ASSERT_TRUE(
        view.loadData("import QtQuick\nimport Corvane.Kit\nRow {\n"
                      "  VerdictMark { objectName: 'allow'; verdict: VerdictStyle.Allow; size: 16 }\n"
                      "  VerdictMark { objectName: 'ask'; verdict: VerdictStyle.Ask; size: 16 } }\n"));
    const auto square = [&](const char* name) {
      return view.find(name)->findChild<QQuickItem*>("markSquare")->property("color").value<QColor>();
    };
    EXPECT_EQ(square("allow"), brandColor(BrandColor::accent, appearance.dark));
    EXPECT_EQ(square("ask").alpha(), 0);
  }
}

TEST(KitGalleryView, LoadsInEveryAppearanceWithoutWarnings) {
  for (const AppearanceValues appearance :
       {AppearanceValues{}, AppearanceValues{.dark = true}, AppearanceValues{.increasedContrast = true}}) {
    ViewHarness view(appearance);
    ASSERT_TRUE(view.load("Corvane.Kit", "KitGallery"));
    EXPECT_NE(view.findObject("galleryBoxPlain"), nullptr);
    EXPECT_TRUE(view.property("galleryAdvice", "text")
                    .toString()
                    .endsWith("An administrator has to approve the filter first. Try again and approve it when this "
                              "computer asks for your password."));
    EXPECT_EQ(view.property("gallerySetup", "text").toString(), "Three of four steps left, about a minute.");
    EXPECT_FALSE(
        view.grab(QStringLiteral("kit-gallery-%1%2.png")
                      .arg(appearance.dark ? "dark" : "light", appearance.increasedContrast ? "-contrast" : ""))
            .isEmpty());
  }
}

}  // namespace
}  // namespace corvane
