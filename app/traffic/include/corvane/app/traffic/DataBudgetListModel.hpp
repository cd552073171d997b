#pragma once
// The model of the budget list (DataBudgetList.qml): the month's counters, the pace legend and one
// row per program, most urgent first, refreshed every 5 seconds and on every change of the
// centre; each row's budget menu; and the one monthly limit editor, open under at most one row.
// The editor's state starts empty with each list and is never stored.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include "corvane/app/kit/KeyedListModel.hpp"
#include "corvane/app/traffic/BudgetTexts.hpp"
#include "corvane/app/traffic/DataBudgetCenter.hpp"
#include "corvane/platform/Clock.hpp"

namespace corvane {

// The rows are the budgets, keyed by their row id.
class DataBudgetListModel : public KeyedRowList<BudgetRowLook, std::string> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the Data Budget section.")
  // {key, cellId, value, title, detail, tone}: the month's three counters, changed in place at
  // each refresh.
  Q_PROPERTY(corvane::KeyedListModel* counters READ counters CONSTANT)
  Q_PROPERTY(bool empty READ empty NOTIFY contentChanged)
  Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
  Q_PROPERTY(QString legend READ legend NOTIFY contentChanged)
  Q_PROPERTY(QString legendAccessible READ legendAccessible NOTIFY contentChanged)
  Q_PROPERTY(QVariantList presets READ presets CONSTANT)
  Q_PROPERTY(QString editing READ editing NOTIFY editorChanged)
  Q_PROPERTY(QString editingName READ editingName NOTIFY editorChanged)
  Q_PROPERTY(QString draftAmount READ draftAmount NOTIFY editorChanged)
  Q_PROPERTY(QString draftUnit READ draftUnit NOTIFY editorChanged)
  Q_PROPERTY(bool canSave READ canSave NOTIFY editorChanged)

 public:
  enum Role {
    IdRole = Qt::UserRole + 1,
    NameRole,
    BarFractionRole,  // -1: no fill
    BarToneRole,
    BarOpacityRole,
    PaceRole,  // -1: no marker
    BarHelpRole,
    UsedTextRole,
    BudgetTextRole,
    StatusTextRole,
    StatusToneRole,
    MenuTitleRole,
    HasBudgetRole,
    OverStripeRole,
    EditingRole,
    IconPathRole,
    DrawsIconRole,
  };

  static constexpr int refreshMilliseconds = 5000;

  DataBudgetListModel(DataBudgetCenter* center, ClockPtr clock, BudgetCalendar calendar = {},
                      QObject* parent = nullptr);

  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  KeyedListModel* counters() { return &counters_; }
  bool empty() const { return look_.empty; }
  QString emptyText() const;
  QString legend() const { return QString::fromStdString(look_.legend); }
  QString legendAccessible() const { return QString::fromStdString(look_.legendAccessible); }
  QVariantList presets() const;
  const DataBudgetListLook& look() const { return look_; }

  QString editing() const { return QString::fromStdString(editing_); }
  QString editingName() const;
  QString draftAmount() const { return QString::fromStdString(draft_.amount); }
  QString draftUnit() const { return QString::fromLatin1(rawValue(draft_.unit).data()); }
  bool canSave() const { return budgetAmountAccepted(draft_.amount, draft_.unit); }

  // The menu: a preset's bytes, "Remove budget" (0), "Custom..." (opens the editor there).
  Q_INVOKABLE void setBudget(const QString& id, double bytes);
  Q_INVOKABLE void removeBudget(const QString& id);
  Q_INVOKABLE void openEditor(const QString& id);
  // The editor: typing, the unit, Set (or Return) and Cancel.
  Q_INVOKABLE void setDraftAmount(const QString& text);
  Q_INVOKABLE void setDraftUnit(const QString& raw);
  Q_INVOKABLE void save();
  Q_INVOKABLE void cancel();

  // Reads the rows and the month again (the timer and the centre call it).
  Q_INVOKABLE void refresh();

 Q_SIGNALS:
  void contentChanged();
  void editorChanged();

 protected:
  std::string keyOf(const BudgetRowLook& row) const override { return row.id; }
  bool sameContent(const BudgetRowLook& a, const BudgetRowLook& b) const override { return a == b; }

 private:
  const BudgetRowLook* rowOf(const std::string& id) const;

  QPointer<DataBudgetCenter> center_;
  ClockPtr clock_;
  BudgetCalendar calendar_;
  DataBudgetListLook look_;
  KeyedMapRows counters_{{"key", "cellId", "value", "title", "detail", "tone"}};
  std::string editing_;
  BudgetDraft draft_;
  QTimer timer_;
};

}  // namespace corvane
