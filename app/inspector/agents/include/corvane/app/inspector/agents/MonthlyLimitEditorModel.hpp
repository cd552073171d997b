#pragma once
// The Agents tab's monthly limit popover, opened from the session list.
#include <QObject>
#include <QString>

namespace corvane {

// The monthly limit's popover: the amount typed, whether it can be saved, and "Remove" only while
// a limit is set. `open` is true while the popover shows.
class MonthlyLimitEditorModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString explanation READ explanation CONSTANT)
  Q_PROPERTY(QString placeholder READ placeholder CONSTANT)
  Q_PROPERTY(QString unit READ unit CONSTANT)
  Q_PROPERTY(QString removeTitle READ removeTitle CONSTANT)
  Q_PROPERTY(QString saveTitle READ saveTitle CONSTANT)
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  Q_PROPERTY(bool canSave READ canSave NOTIFY textChanged)
  Q_PROPERTY(bool canRemove READ canRemove NOTIFY openChanged)

 public:
  using QObject::QObject;

  bool isOpen() const { return open_; }
  QString title() const { return QStringLiteral("Monthly limit"); }
  QString explanation() const {
    return QStringLiteral("Corvane shows how much of it the agents used this month. It does not stop any call.");
  }
  QString placeholder() const { return QStringLiteral("200"); }
  QString unit() const { return QStringLiteral("USD"); }
  QString removeTitle() const { return QStringLiteral("Remove"); }
  QString saveTitle() const { return QStringLiteral("Save"); }
  QString text() const { return text_; }
  void setText(const QString& text);
  bool canSave() const;
  bool canRemove() const { return limit_ > 0; }

  // Shows the popover for the limit in force (0 or less: none), its amount in the field.
  void show(double limit);
  // Saves a valid amount and closes; false, and nothing changes, for any other.
  Q_INVOKABLE bool save();
  Q_INVOKABLE void remove();
  Q_INVOKABLE void close();

 Q_SIGNALS:
  void openChanged();
  void textChanged();
  void saved(double limit);

 private:
  bool open_ = false;
  double limit_ = 0;
  QString text_;
};

}  // namespace corvane
