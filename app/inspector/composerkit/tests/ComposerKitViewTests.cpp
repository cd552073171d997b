// The Composer's small controls offscreen: the pair table writing through its binding, the
// variable field colouring references only while unfocused, the tab strip, the badge and the
// look following the appearance.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest/QTest>

#include "ViewHarness.hpp"
#include "corvane/app/inspector/composerkit/CodeBlockModel.hpp"
#include "corvane/app/inspector/composerkit/PairTableModel.hpp"
#include "corvane/app/kit/Palette.hpp"

namespace corvane {
namespace {

const QString uri = QStringLiteral("Corvane.Inspector.Composerkit");

struct PairList {
  std::vector<ComposerPair> pairs;
  int writes = 0;
  PairBinding binding() {
    return {[this] { return pairs; },
            [this](std::vector<ComposerPair> next) {
              pairs = std::move(next);
              ++writes;
            }};
  }
};

TEST(PairTableModel, WritesEveryEditThroughItsBinding) {
  PairList list;
  list.pairs = {ComposerPair{.name = "page", .value = "1"},
                ComposerPair{.name = "sort", .value = "asc", .enabled = false}};
  PairTableModel model(list.binding(), "Parameter", "Value");
  ASSERT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.data(model.index(1), PairTableModel::OpacityRole).toDouble(), 0.55);
  EXPECT_EQ(model.data(model.index(0), PairTableModel::OpacityRole).toDouble(), 1.0);

  const QString first = QString::fromStdString(list.pairs[0].id.text());
  model.setValue(first, "2");
  model.setName(first, "p");
  model.setEnabled(QString::fromStdString(list.pairs[1].id.text()), true);
  EXPECT_EQ(list.pairs[0].value, "2");
  EXPECT_EQ(list.pairs[0].name, "p");
  EXPECT_TRUE(list.pairs[1].enabled);
  EXPECT_EQ(model.data(model.index(1), PairTableModel::OpacityRole).toDouble(), 1.0);
  // An edit that changes nothing writes nothing.
  const int writes = list.writes;
  model.setValue(first, "2");
  EXPECT_EQ(list.writes, writes);

  // Removing the last row leaves none; Add then gives one empty enabled row.
  model.remove(first);
  model.remove(QString::fromStdString(list.pairs[0].id.text()));
  EXPECT_TRUE(list.pairs.empty());
  EXPECT_EQ(model.rowCount(), 0);
  model.add();
  ASSERT_EQ(list.pairs.size(), 1U);
  EXPECT_EQ(list.pairs[0].name, "");
  EXPECT_EQ(list.pairs[0].value, "");
  EXPECT_TRUE(list.pairs[0].enabled);
  EXPECT_EQ(model.rowCount(), 1);
}

TEST(PairTableModel, RemovesEveryRowOfTheIdAndFollowsTheListWhereItLives) {
  PairList list;
  const ComposerPair twin{.name = "a"};
  list.pairs = {twin, ComposerPair{.name = "b"}, twin};
  PairTableModel model(list.binding(), "Header", "Value");
  model.remove(QString::fromStdString(twin.id.text()));
  ASSERT_EQ(list.pairs.size(), 1U);
  EXPECT_EQ(list.pairs[0].name, "b");

  // The list changed where it lives (a new draft): refresh shows it, keeping the kept row.
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  list.pairs.push_back(ComposerPair{.name = "c"});
  model.refresh();
  EXPECT_EQ(model.rowCount(), 2);
  EXPECT_EQ(inserted.count(), 1);
  EXPECT_EQ(reset.count(), 0);
  // An id that names no row changes nothing.
  const int writes = list.writes;
  model.setName("no-such-id", "x");
  model.remove("no-such-id");
  EXPECT_EQ(list.writes, writes);
}

TEST(PairTableView, EditsAddsAndRemovesRows) {
  PairList list;
  list.pairs = {ComposerPair{.name = "Accept", .value = "application/json"}};
  ComposerVariables variables;
  PairTableModel model(list.binding(), "Header", "Value", &variables);
  testing::ViewHarness view;
  ASSERT_TRUE(view.load(uri, "PairTable", {{"model", QVariant::fromValue<QObject*>(&model)}, {"width", 600}}));
  view.settleFrame();
  ASSERT_NE(view.find("pairRow_0"), nullptr);
  EXPECT_TRUE(view.click("pairRemove"));
  view.settleFrame();
  EXPECT_TRUE(list.pairs.empty());
  EXPECT_EQ(view.find("pairRow_0"), nullptr);
  EXPECT_TRUE(view.click("pairAdd"));
  view.settleFrame();
  ASSERT_EQ(list.pairs.size(), 1U);
  ASSERT_NE(view.find("pairRow_0"), nullptr);
  // Typing into the name field lands in the list.
  auto* name = view.find("plainInput");
  ASSERT_NE(name, nullptr);
  name->forceActiveFocus();
  view.type("X-Trace");
  view.settleFrame();
  EXPECT_EQ(list.pairs[0].name, "X-Trace");
  // A disabled row is drawn fainter and still takes typing.
  EXPECT_TRUE(view.click("pairEnabled"));
  view.settleFrame();
  EXPECT_FALSE(list.pairs[0].enabled);
  name->forceActiveFocus();
  view.type("2");
  view.settleFrame();
  EXPECT_EQ(list.pairs[0].name, "X-Trace2");
}

// The character formats the highlighter laid on the first line of the field's document.
QList<QTextLayout::FormatRange> formatsOf(testing::ViewHarness& view) {
  auto* input = view.find("variableInput");
  if (input == nullptr) return {};
  auto* document = input->property("textDocument").value<QQuickTextDocument*>();
  if (document == nullptr) return {};
  return document->textDocument()->firstBlock().layout()->formats();
}

TEST(VariableTextFieldView, ColoursReferencesOnlyWhileNotFocused) {
  ComposerVariables variables;
  VariableResolver resolver;
  resolver.layers = {{}, {{"baseUrl", "https://api.test"}}, {}};
  resolver.dynamic = VariableResolver::dynamicValue;
  variables.setResolver(resolver);
  testing::ViewHarness view;
  ASSERT_TRUE(view.loadData(QByteArrayLiteral("import QtQuick\nimport Corvane.Inspector.Composerkit\n"
                                              "Item { width: 500; height: 60\n"
                                              "  property alias field: f\n"
                                              "  property string value: '{{baseUrl}}/{{id}}'\n"
                                              "  VariableTextField { id: f; objectName: 'field'; width: 400;"
                                              "    text: parent.value; placeholder: 'Value';"
                                              "    onEdited: (t) => parent.value = t } }"),
                            {}));
  view.find("field")->setProperty("variables", QVariant::fromValue<QObject*>(&variables));
  view.settleFrame();
  const auto colour = [&view](Tone tone) { return Palette::toneColorFor(tone, view.appearance().values()); };
  auto formats = formatsOf(view);
  ASSERT_EQ(formats.size(), 2);
  EXPECT_EQ(formats[0].start, 0);
  EXPECT_EQ(formats[0].length, 11);
  EXPECT_EQ(formats[0].format.foreground().color(), colour(Tone::ComposerAccent));
  EXPECT_EQ(formats[0].format.background().color(), colour(Tone::ComposerAccentFill));
  EXPECT_EQ(formats[1].start, 12);
  EXPECT_EQ(formats[1].format.foreground().color(), colour(Tone::Red));
  EXPECT_EQ(formats[1].format.background().color(), colour(Tone::RedFill));
  EXPECT_EQ(view.property("variableHighlight", "tooltip").toString(), "https://api.test/{{id}}");

  // The other appearance colours the same references in its own colours, in the same view.
  const bool dark = view.appearance().values().dark;
  view.setAppearance(AppearanceValues{.dark = !dark});
  view.settleFrame();
  formats = formatsOf(view);
  ASSERT_EQ(formats.size(), 2);
  EXPECT_EQ(formats[0].format.foreground().color(), brandColor(BrandColor::composerAccent, !dark));
  EXPECT_EQ(formats[0].format.background().color(), brandColor(BrandColor::composerAccentFill, !dark));
  EXPECT_EQ(formats[1].format.foreground().color(), brandColor(BrandColor::red, !dark));
  EXPECT_EQ(formats[1].format.background().color(), brandColor(BrandColor::redFill, !dark));
  EXPECT_NE(brandColor(BrandColor::composerAccent, !dark), brandColor(BrandColor::composerAccent, dark));

  // Focused: plain text; leaving the field brings the colours back.
  view.find("variableInput")->forceActiveFocus();
  view.settleFrame();
  EXPECT_TRUE(formatsOf(view).isEmpty());
  view.find("variableInput")->setFocus(false);
  qobject_cast<QQuickItem*>(view.root())->forceActiveFocus();
  view.settleFrame();
  EXPECT_EQ(formatsOf(view).size(), 2);

  // Without variables every reference is red and the tooltip is the raw text.
  view.find("field")->setProperty("variables", QVariant::fromValue<QObject*>(nullptr));
  view.settleFrame();
  formats = formatsOf(view);
  ASSERT_EQ(formats.size(), 2);
  EXPECT_EQ(formats[0].format.foreground().color(), colour(Tone::Red));
  EXPECT_EQ(view.property("variableHighlight", "tooltip").toString(), "{{baseUrl}}/{{id}}");

  // A text without "{{" is never coloured.
  view.root()->setProperty("value", "https://plain.test");
  view.settleFrame();
  EXPECT_TRUE(formatsOf(view).isEmpty());
}

TEST(VariableTextFieldView, ReturnSubmitsAndTypingEdits) {
  testing::ViewHarness view;
  ASSERT_TRUE(view.loadData(QByteArrayLiteral("import QtQuick\nimport Corvane.Inspector.Composerkit\n"
                                              "VariableTextField { width: 300; property int submits: 0;"
                                              "  property string last: '';"
                                              "  text: ''; placeholder: 'wss://host/path';"
                                              "  onEdited: (t) => last = t; onSubmitted: submits++ }"),
                            {}));
  view.settleFrame();
  EXPECT_TRUE(view.property("variablePlaceholder", "visible").toBool());
  view.find("variableInput")->forceActiveFocus();
  view.type("ab");
  view.key(Qt::Key_Return);
  view.settleFrame();
  EXPECT_EQ(view.root()->property("last").toString(), "ab");
  EXPECT_EQ(view.root()->property("submits").toInt(), 1);
  EXPECT_FALSE(view.property("variablePlaceholder", "visible").toBool());
}

TEST(VariableTextFieldView, NewVariablesReColourTheTextWithoutSignallingAnEdit) {
  // A replaced draft brings its variables before its text: a re-colouring signalled as an edit
  // wrote the old text back over the new one.
  ComposerVariables variables;
  VariableResolver resolver;
  resolver.layers = {{}, {{"baseUrl", "https://api.test"}}, {}};
  variables.setResolver(resolver);
  testing::ViewHarness view;
  ASSERT_TRUE(view.loadData(QByteArrayLiteral("import QtQuick\nimport Corvane.Inspector.Composerkit\n"
                                              "VariableTextField { width: 400; property int edits: 0;"
                                              "  text: '{{baseUrl}}/old'; placeholder: 'URL';"
                                              "  onEdited: (t) => edits++ }"),
                            {}));
  view.root()->setProperty("variables", QVariant::fromValue<QObject*>(&variables));
  view.settleFrame();
  resolver.layers = {{}, {{"baseUrl", "https://other.test"}}, {}};
  variables.setResolver(resolver);
  view.settleFrame();
  variables.setResolver(std::nullopt);
  view.settleFrame();
  EXPECT_EQ(view.root()->property("edits").toInt(), 0);
  // Typing still edits.
  view.find("variableInput")->forceActiveFocus();
  view.type("x");
  EXPECT_EQ(view.root()->property("edits").toInt(), 1);
}

TEST(ComposerTabStripView, MarksTheSelectionAndReportsPicks) {
  testing::ViewHarness view;
  const QVariantList tabs{QVariantMap{{"tab", 0}, {"title", "Params 2"}},
                          QVariantMap{{"tab", 5}, {"title", "Settings"}}};
  ASSERT_TRUE(view.loadData(QByteArrayLiteral("import QtQuick\nimport Corvane.Inspector.Composerkit\n"
                                              "ComposerTabStrip { property int last: -1; onPicked: (t) => last = t }"),
                            {{"tabs", tabs}, {"selection", 5}}));
  view.settleFrame();
  EXPECT_TRUE(view.property("composerTab_5", "selected").toBool());
  EXPECT_FALSE(view.property("composerTab_0", "selected").toBool());
  EXPECT_TRUE(view.click("composerTab_0"));
  EXPECT_EQ(view.root()->property("last").toInt(), 0);
}

TEST(ComposerLookView, BadgeColoursFollowTheAppearanceWithoutANewView) {
  testing::ViewHarness view;
  ASSERT_TRUE(view.loadData(QByteArrayLiteral("import QtQuick\nimport Corvane.Inspector.Composerkit\n"
                                              "MethodBadge { badge: 'PATCH' }"),
                            {}));
  view.settleFrame();
  EXPECT_EQ(view.root()->property("color").value<QColor>(), QColor(138, 75, 0));
  view.setAppearance(AppearanceValues{.dark = true});
  view.settleFrame();
  EXPECT_EQ(view.root()->property("color").value<QColor>(), QColor(224, 160, 80));
  view.root()->setProperty("selected", true);
  view.settleFrame();
  EXPECT_EQ(view.root()->property("color").value<QColor>(), QColor(Qt::white));
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(CodeViews, BlockKeepsLongLinesWholeAndReadOnly) {
  testing::ViewHarness view;
  const QString line(500, QLatin1Char('x'));
  ASSERT_TRUE(view.load(uri, "CodeBlock", {{"text", line + "\nshort"}, {"width", 400}, {"height", 200}}));
  view.settleFrame();
  auto* text = view.find("codeBlockText");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->property("lineCount").toInt(), 2);
  EXPECT_GT(text->implicitWidth(), 400);
  EXPECT_TRUE(text->property("readOnly").toBool());
  EXPECT_TRUE(text->property("selectByMouse").toBool());
  EXPECT_EQ(text->x(), 12);
  EXPECT_EQ(text->y(), 12);
}

QQuickItem* lineItem(QQuickItem* list, int row) {
  QQuickItem* item = nullptr;
  QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row));
  return item;
}

// Where character `column` of `row` begins, in the window.
QPoint characterPoint(QQuickItem* list, int row, int column) {
  QQuickItem* item = lineItem(list, row);
  if (!item) return {};
  QRectF cursor;
  QMetaObject::invokeMethod(item, "positionToRectangle", Q_RETURN_ARG(QRectF, cursor), Q_ARG(int, column));
  return item->mapToScene(QPointF(cursor.x() + 1, cursor.center().y())).toPoint();
}

TEST(CodeViews, ALongBlockLaysOutOnlyItsVisibleLinesAndSelectsAndCopiesTheWholeText) {
  testing::ViewHarness view;
  QString text;
  for (int i = 0; i < 5000; ++i) text += QStringLiteral("line %1\n").arg(i);
  ASSERT_TRUE(view.load(uri, "CodeBlock", {{"text", text}, {"width", 400}, {"height", 200}}));
  view.settleFrame();
  auto* list = view.find("codeBlockLines");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(view.find("codeBlockText"), nullptr);
  const int laidOut = view.countNamed("codeBlockLine", true);
  EXPECT_GT(laidOut, 3);
  EXPECT_LT(laidOut, 80);

  // A drag from "ne 1" to the "li" of line 3 selects across lines and draws each line's part.
  QQuickWindow* window = view.window();
  QTest::mousePress(window, Qt::LeftButton, {}, characterPoint(list, 1, 2));
  QTest::mouseMove(window, characterPoint(list, 2, 3));
  QTest::mouseMove(window, characterPoint(list, 3, 2));
  QTest::mouseRelease(window, Qt::LeftButton, {}, characterPoint(list, 3, 2));
  view.settleFrame();
  auto* model = view.root()->property("model").value<CodeBlockModel*>();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->selectedText(), "ne 1\nline 2\nli");
  EXPECT_EQ(lineItem(list, 1)->property("selectedText").toString(), "ne 1");
  EXPECT_EQ(lineItem(list, 2)->property("selectedText").toString(), "line 2");
  EXPECT_EQ(lineItem(list, 0)->property("selectedText").toString(), "");
  view.key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "ne 1\nline 2\nli");

  // Ctrl+A and Ctrl+C copy the whole text, lines never laid out among them.
  view.key(Qt::Key_A, Qt::ControlModifier);
  view.key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), text);

  // The end, once scrolled to, is laid out and shown selected.
  QMetaObject::invokeMethod(list, "positionViewAtEnd");
  view.settleFrame();
  QQuickItem* last = lineItem(list, 4999);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->property("selectedText").toString(), "line 4999");
  EXPECT_LT(view.countNamed("codeBlockLine", true), 80);
}

TEST(CodeViews, EditorTypesWithoutCorrectionsAndReportsEdits) {
  testing::ViewHarness view;
  ASSERT_TRUE(view.loadData(QByteArrayLiteral("import QtQuick\nimport Corvane.Inspector.Composerkit\n"
                                              "CodeEditor { width: 300; height: 200; property string last: '';"
                                              "  text: '{}'; onEdited: (t) => last = t }"),
                            {}));
  view.settleFrame();
  auto* input = view.find("codeEditorInput");
  ASSERT_NE(input, nullptr);
  const auto hints = static_cast<Qt::InputMethodHints>(input->property("inputMethodHints").toInt());
  EXPECT_TRUE(hints.testFlag(Qt::ImhNoPredictiveText));
  EXPECT_TRUE(hints.testFlag(Qt::ImhNoAutoUppercase));
  input->forceActiveFocus();
  input->setProperty("cursorPosition", 1);
  view.type("teh");
  view.settleFrame();
  EXPECT_EQ(view.root()->property("last").toString(), "{teh}");
}

}  // namespace
}  // namespace corvane
