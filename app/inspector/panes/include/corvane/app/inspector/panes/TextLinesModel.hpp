#pragma once
// The lines of a long text for a ListView, so only the lines on screen are ever laid out: roles
// `text` (plain) and `styled` (the line's JSON tokens coloured, escaped for Text.StyledText; made
// when a delegate asks for it, with the colours the view gives in `tokenColors`).

#include <QAbstractListModel>
#include <QColor>
#include <QVariantList>
#include <memory>
#include <string>
#include <vector>

#include "corvane/app/inspector/panes/BodyLayout.hpp"

namespace corvane {

class TextLinesModel : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  Q_PROPERTY(bool coloured READ coloured NOTIFY colouredChanged)
  // Six colours, by JSONPretty::TokenKind: key, string, number, literal, punctuation, whitespace
  // (an invalid colour leaves the run in the text's own colour).
  Q_PROPERTY(QVariantList tokenColors READ tokenColors WRITE setTokenColors NOTIFY tokenColorsChanged)

 public:
  enum Role { TextRole = Qt::UserRole + 1, StyledRole };

  explicit TextLinesModel(QObject* parent = nullptr);

  // The lines of `text` (which they index).
  void setLines(std::shared_ptr<const std::string> text, std::vector<DisplayLine> lines, bool coloured);
  // Moves to another text whose first lines may be the same as the shown ones (the whole of a body
  // whose start is shown): those rows stay, so the list keeps its place; the rest are removed and
  // inserted, never reset, `insertChunk` rows per turn of the event loop, so a list of a million
  // lines never holds a frame.
  void continueWith(std::shared_ptr<const std::string> text, std::vector<DisplayLine> lines, bool coloured);
  void clear();
  // Rows are still waiting to be inserted.
  bool inserting() const { return !pending_.empty(); }
  // Inserts them all now (tests and screens).
  void finishInserting();
  const std::vector<DisplayLine>& lines() const { return lines_; }

  static constexpr std::size_t insertChunk = 32'768;
  QString lineText(int row) const;

  int count() const { return static_cast<int>(lines_.size()); }
  bool coloured() const { return coloured_; }
  QVariantList tokenColors() const;
  void setTokenColors(const QVariantList& colors);

  // The line's runs as StyledText: each run's characters escaped, coloured runs in <font color>,
  // spaces kept as they are.
  QString styledLine(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 Q_SIGNALS:
  void countChanged();
  void colouredChanged();
  void tokenColorsChanged();
  void insertingChanged();

 private:
  std::shared_ptr<const std::string> text_;
  void insertSome(std::size_t most);

  std::vector<DisplayLine> lines_;
  // Rows of the current text not inserted yet, in order.
  std::vector<DisplayLine> pending_;
  std::size_t pendingAt_ = 0;
  std::size_t insertGeneration_ = 0;
  bool coloured_ = false;
  std::vector<QColor> colors_;
};

}  // namespace corvane
