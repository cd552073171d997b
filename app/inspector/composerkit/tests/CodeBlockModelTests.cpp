// The code block's lines and selection: a long text cut into lines (long lines going on over
// several, never inside a surrogate pair), and a selection across lines giving the whole text's
// characters.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "corvane/app/inspector/composerkit/CodeBlockModel.hpp"

namespace corvane {
namespace {

QString lineOf(const CodeBlockModel& model, int row) {
  return model.data(model.index(row), CodeBlockModel::LineRole).toString();
}

std::pair<int, int> selectionOf(const CodeBlockModel& model, int row) {
  return {model.data(model.index(row), CodeBlockModel::SelectionStartRole).toInt(),
          model.data(model.index(row), CodeBlockModel::SelectionEndRole).toInt()};
}

// A long text of numbered lines: "line 0\nline 1\n...".
QString numberedLines(int count) {
  QString text;
  for (int i = 0; i < count; ++i) text += QStringLiteral("line %1\n").arg(i);
  return text;
}

TEST(CodeBlockModel, AShortTextIsShownWholeAndALongOneLineByLine) {
  CodeBlockModel model;
  model.setText(QStringLiteral("GET / HTTP/1.1\nHost: a"));
  EXPECT_FALSE(model.lazy());
  EXPECT_EQ(model.rowCount(), 0);

  const QString text = numberedLines(5000);
  ASSERT_GT(text.size(), CodeBlockModel::lazyLength);
  QSignalSpy changed(&model, &CodeBlockModel::textChanged);
  model.setText(text);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_TRUE(model.lazy());
  // The trailing line feed leaves a last empty line.
  ASSERT_EQ(model.rowCount(), 5001);
  EXPECT_EQ(lineOf(model, 0), "line 0");
  EXPECT_EQ(lineOf(model, 4999), "line 4999");
  EXPECT_EQ(lineOf(model, 5000), "");
  EXPECT_EQ(model.widestLine(), 9);
}

TEST(CodeBlockModel, ALongLineGoesOnOverSeveralWithoutSplittingACharacter) {
  CodeBlockModel model;
  // An emoji (two UTF-16 units) straddles the first cut.
  QString text(CodeBlockModel::lineLimit - 1, QLatin1Char('a'));
  text += QString::fromUtf8("\xF0\x9F\x98\x80");
  text += QString(CodeBlockModel::lazyLength, QLatin1Char('b'));
  model.setText(text);
  ASSERT_TRUE(model.lazy());
  ASSERT_GT(model.rowCount(), 2);
  EXPECT_EQ(model.lineLength(0), CodeBlockModel::lineLimit - 1);
  EXPECT_TRUE(lineOf(model, 1).startsWith(QString::fromUtf8("\xF0\x9F\x98\x80")));
  QString joined;
  for (int row = 0; row < model.rowCount(); ++row) {
    EXPECT_LE(model.lineLength(row), CodeBlockModel::lineLimit);
    joined += lineOf(model, row);
  }
  EXPECT_EQ(joined, text);
  EXPECT_EQ(model.widestLine(), CodeBlockModel::lineLimit);
}

TEST(CodeBlockModel, ASelectionAcrossLinesCopiesTheWholeTextsCharacters) {
  CodeBlockModel model;
  model.setText(numberedLines(5000));
  QSignalSpy rows(&model, &QAbstractItemModel::dataChanged);
  // From "ne 1" on line 1 to "li" of line 3, whatever has been laid out.
  model.press(1, 2);
  model.extend(3, 2);
  EXPECT_TRUE(model.hasSelection());
  EXPECT_EQ(model.selectedText(), "ne 1\nline 2\nli");
  EXPECT_EQ(selectionOf(model, 0), std::make_pair(-1, -1));
  EXPECT_EQ(selectionOf(model, 1), std::make_pair(2, 6));
  EXPECT_EQ(selectionOf(model, 2), std::make_pair(0, 6));
  EXPECT_EQ(selectionOf(model, 3), std::make_pair(0, 2));
  EXPECT_EQ(selectionOf(model, 4), std::make_pair(-1, -1));
  ASSERT_FALSE(rows.isEmpty());
  // The rows told of the change cover the selected ones.
  EXPECT_LE(rows.last().at(0).toModelIndex().row(), 1);
  EXPECT_GE(rows.last().at(1).toModelIndex().row(), 3);

  // Dragging back above the anchor selects upwards; a column past the line's end is its end.
  model.extend(0, 99);
  EXPECT_EQ(model.selectedText(), "\nli");
  // Back at the anchor nothing is selected, and the rows the selection left are told.
  model.extend(3, 2);
  model.extend(1, 2);
  EXPECT_EQ(model.selectedText(), "");
  EXPECT_FALSE(model.hasSelection());
  EXPECT_GE(rows.last().at(1).toModelIndex().row(), 3);
  EXPECT_FALSE(model.copy());

  model.selectAll();
  EXPECT_EQ(model.selectedText(), numberedLines(5000));
  EXPECT_EQ(selectionOf(model, 4999), std::make_pair(0, 9));
  model.clearSelection();
  EXPECT_FALSE(model.hasSelection());
  // A new text starts with nothing selected.
  model.selectAll();
  model.setText(numberedLines(6000));
  EXPECT_FALSE(model.hasSelection());
}

TEST(CodeBlockModel, ALongStyledTextIsShownAsItsPlainText) {
  CodeBlockModel model;
  model.setStyled(true);
  QString html;
  for (int i = 0; i < 3000; ++i) html += QStringLiteral("<font color=\"#c00\">key%1</font> &lt;v&gt;<br>").arg(i);
  model.setText(html);
  ASSERT_TRUE(model.lazy());
  EXPECT_EQ(lineOf(model, 0), "key0 <v>");
  EXPECT_EQ(lineOf(model, 2999), "key2999 <v>");
}

}  // namespace
}  // namespace corvane
