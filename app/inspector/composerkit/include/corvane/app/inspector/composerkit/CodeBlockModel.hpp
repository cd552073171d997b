#pragma once
// The code block's text. A short text is shown whole in one read-only text item; a long one is cut
// into lines that a list lays out only as they scroll into view, so a megabyte of exported code or
// a request as sent never holds a frame. The selection of a long text is kept here, in positions
// of the whole text, so selecting across lines and copying give the whole text's characters
// whatever was laid out.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QString>
#include <vector>

namespace corvane {

class CodeBlockModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  // The text carries its own colours (rich text); a long one is shown as its plain text.
  Q_PROPERTY(bool styled READ styled WRITE setStyled NOTIFY textChanged)
  Q_PROPERTY(bool lazy READ lazy NOTIFY textChanged)
  Q_PROPERTY(int count READ count NOTIFY textChanged)
  // The most characters of any shown line, for the list's width.
  Q_PROPERTY(int widestLine READ widestLine NOTIFY textChanged)
  Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)

 public:
  enum Role { LineRole = Qt::UserRole + 1, SelectionStartRole, SelectionEndRole };

  // Texts longer than this (UTF-16 units) are laid out line by line.
  static constexpr qsizetype lazyLength = 32'768;
  // A longer line goes on over several shown lines, so no text item ever holds more.
  static constexpr qsizetype lineLimit = 2'000;

  explicit CodeBlockModel(QObject* parent = nullptr);

  QString text() const { return text_; }
  void setText(const QString& text);
  bool styled() const { return styled_; }
  void setStyled(bool styled);
  bool lazy() const { return lazy_; }
  int count() const { return static_cast<int>(lines_.size()); }
  int widestLine() const { return widest_; }

  // Where shown line `row` starts in the (plain) text, and its length.
  qsizetype lineStart(int row) const;
  qsizetype lineLength(int row) const;

  // The selection, from where the pointer went down on `row` at `column` to where it is now.
  Q_INVOKABLE void press(int row, int column);
  Q_INVOKABLE void extend(int row, int column);
  Q_INVOKABLE void selectAll();
  Q_INVOKABLE void clearSelection();
  bool hasSelection() const { return anchor_ != cursor_; }
  Q_INVOKABLE QString selectedText() const;
  // Puts the selected text on the clipboard; false when nothing is selected.
  Q_INVOKABLE bool copy() const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 Q_SIGNALS:
  void textChanged();
  void selectionChanged();

 private:
  void rebuild();
  qsizetype position(int row, int column) const;
  int rowOf(qsizetype position) const;
  void setSelection(qsizetype anchor, qsizetype cursor);

  QString text_;
  // The text shown line by line: the text itself, or a styled text's plain form.
  QString plain_;
  bool styled_ = false;
  bool lazy_ = false;
  int widest_ = 0;
  struct Line {
    qsizetype start = 0;
    qsizetype length = 0;
  };
  // The shown lines, in `plain_` (a line feed belongs to no line).
  std::vector<Line> lines_;
  qsizetype anchor_ = 0;
  qsizetype cursor_ = 0;
};

}  // namespace corvane
