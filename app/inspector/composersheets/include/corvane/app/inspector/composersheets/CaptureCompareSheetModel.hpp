#pragma once
// The capture comparison sheet: the Composer's latest response beside the captured exchange the
// draft was opened from, a summary of each and a line diff of their response headers or bodies.
// It only reads the store and follows its capture and outcome as they change; `part` starts at
// Headers each time the sheet is made. Main thread.

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <vector>

#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/app/inspector/composersheets/CaptureCompare.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {

// The rows of a line diff, identified by their place; laid out by the view only as they scroll in.
class DiffLinesModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The comparison sheet makes its diff's rows.")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Kind { Same, Added, Removed };
  Q_ENUM(Kind)
  enum Role { KindRole = Qt::UserRole + 1, SignRole, TextRole, ToneRole, MarkedRole };

  explicit DiffLinesModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return rowCount(); }

  const std::vector<LineDiff::Line>& lines() const { return lines_; }
  void setLines(std::vector<LineDiff::Line> lines);

  // Added lines are green, removed ones red, lines in both secondary and unmarked.
  static Tone tone(LineDiff::Kind kind);

 Q_SIGNALS:
  void countChanged();

 private:
  std::vector<LineDiff::Line> lines_;
};

class CaptureCompareSheetModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The Composer tab makes its sheets' models.")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(int width READ width CONSTANT)
  Q_PROPERTY(int height READ height CONSTANT)
  // A capture and a response to compare it with; otherwise only the waiting text shows.
  Q_PROPERTY(bool ready READ ready NOTIFY changed)
  Q_PROPERTY(QString waitingText READ waitingText CONSTANT)
  // {title, status, figures} of the captured and the Composer column.
  Q_PROPERTY(QVariantMap captured READ captured NOTIFY changed)
  Q_PROPERTY(QVariantMap composer READ composer NOTIFY changed)
  // {tab, title}: Headers, Body.
  Q_PROPERTY(QVariantList parts READ parts CONSTANT)
  Q_PROPERTY(int part READ partIndex NOTIFY changed)
  Q_PROPERTY(QString legend READ legend CONSTANT)
  Q_PROPERTY(corvane::DiffLinesModel* lines READ lines CONSTANT)
  Q_PROPERTY(QString emptyNote READ emptyNote NOTIFY changed)
  Q_PROPERTY(bool showsEmptyNote READ showsEmptyNote NOTIFY changed)
  Q_PROPERTY(bool showsBothEmpty READ showsBothEmpty NOTIFY changed)
  Q_PROPERTY(QString bothEmptyText READ bothEmptyText CONSTANT)

 public:
  explicit CaptureCompareSheetModel(ComposerStore* store, QObject* parent = nullptr);

  QString title() const;
  int width() const { return 980; }
  int height() const { return 640; }
  bool ready() const { return ready_; }
  QString waitingText() const;
  QVariantMap captured() const { return captured_; }
  QVariantMap composer() const { return composer_; }
  QVariantList parts() const;
  CaptureCompare::Part part() const { return part_; }
  int partIndex() const { return static_cast<int>(part_); }
  QString legend() const;
  DiffLinesModel* lines() { return &lines_; }
  QString emptyNote() const { return emptyNote_; }
  bool showsEmptyNote() const { return ready_ && !emptyNote_.isEmpty(); }
  bool showsBothEmpty() const { return ready_ && lines_.count() == 0; }
  QString bothEmptyText() const;

  Q_INVOKABLE void selectPart(int index);
  void setPart(CaptureCompare::Part part);
  // Builds the summary, the lines and the note again from the store.
  void refresh();

 Q_SIGNALS:
  void changed();

 private:
  QPointer<ComposerStore> store_;
  CaptureCompare::Part part_ = CaptureCompare::Part::headers;
  bool ready_ = false;
  QVariantMap captured_;
  QVariantMap composer_;
  QString emptyNote_;
  DiffLinesModel lines_;
};

}  // namespace corvane
