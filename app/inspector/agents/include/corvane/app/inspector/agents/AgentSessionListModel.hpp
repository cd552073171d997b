#pragma once
// The Agents tab's first column: the session list with its costs and the monthly limit.
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "corvane/app/inspector/agents/AgentSessionList.hpp"
#include "corvane/app/inspector/agents/AgentSessionTexts.hpp"
#include "corvane/app/inspector/agents/MonthlyLimitEditorModel.hpp"
#include "corvane/app/kit/KeyedListModel.hpp"

namespace corvane {

// The session list: today's sessions, the earlier ones, what the agents cost today and this month,
// and the monthly limit's bar and line with the button that opens its editor.
class AgentSessionListModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString todayTitle READ todayTitle CONSTANT)
  Q_PROPERTY(QString nothingToday READ nothingToday CONSTANT)
  Q_PROPERTY(QString earlierTitle READ earlierTitle CONSTANT)
  // Roles id, name, iconPath, cost, subtitle, selected; keyed by the session.
  Q_PROPERTY(corvane::KeyedListModel* todayRows READ todayRows CONSTANT)
  Q_PROPERTY(corvane::KeyedListModel* earlierRows READ earlierRows CONSTANT)
  Q_PROPERTY(QString todayLabel READ todayLabel CONSTANT)
  Q_PROPERTY(QString monthLabel READ monthLabel CONSTANT)
  Q_PROPERTY(QString todayCost READ todayCost NOTIFY summaryChanged)
  Q_PROPERTY(QString monthCost READ monthCost NOTIFY summaryChanged)
  Q_PROPERTY(bool hasLimit READ hasLimit NOTIFY summaryChanged)
  Q_PROPERTY(double limitFill READ limitFill NOTIFY summaryChanged)
  Q_PROPERTY(corvane::tones::Tone limitTone READ limitTone NOTIFY summaryChanged)
  Q_PROPERTY(QString limitBarLabel READ limitBarLabel NOTIFY summaryChanged)
  Q_PROPERTY(QString limitLine READ limitLine NOTIFY summaryChanged)
  Q_PROPERTY(QString limitButton READ limitButton NOTIFY summaryChanged)
  Q_PROPERTY(QObject* editor READ editor CONSTANT)

 public:
  explicit AgentSessionListModel(QObject* parent = nullptr);

  QString todayTitle() const { return QStringLiteral("Sessions today"); }
  QString nothingToday() const { return QStringLiteral("Nothing today yet."); }
  QString earlierTitle() const { return QStringLiteral("Earlier"); }
  QString todayLabel() const { return QStringLiteral("Today"); }
  QString monthLabel() const { return QStringLiteral("This month"); }
  KeyedMapRows* todayRows() { return &today_; }
  KeyedMapRows* earlierRows() { return &earlier_; }
  QString todayCost() const { return QString::fromStdString(content_.todayCost); }
  QString monthCost() const { return QString::fromStdString(content_.monthCost); }
  bool hasLimit() const { return content_.limit.hasLimit; }
  double limitFill() const { return content_.limit.fill; }
  Tone limitTone() const;
  QString limitBarLabel() const { return QString::fromStdString(content_.limit.barLabel); }
  QString limitLine() const { return QString::fromStdString(content_.limit.line); }
  QString limitButton() const { return QString::fromStdString(content_.limit.button); }
  MonthlyLimitEditorModel* editor() const { return editor_.get(); }

  const AgentSessionListContent& content() const { return content_; }
  // Today's rows, then the earlier ones.
  std::vector<AgentSessionRow> sessionRows() const;
  // `limit` is the monthly limit the content was made with, for the editor.
  void setContent(AgentSessionListContent content, double limit);
  Q_INVOKABLE void select(const QString& id) { Q_EMIT picked(id); }
  Q_INVOKABLE void openLimitEditor() { editor_->show(limit_); }

 Q_SIGNALS:
  void summaryChanged();
  void picked(const QString& id);
  // The user saved a limit in the editor; 0 removes it.
  void limitRequested(double limit);

 private:
  AgentSessionListContent content_;
  double limit_ = 0;
  KeyedMapRows today_{{"id", "name", "iconPath", "cost", "subtitle", "selected", "fill", "ink"}};
  KeyedMapRows earlier_{{"id", "name", "iconPath", "cost", "subtitle", "selected", "fill", "ink"}};
  std::unique_ptr<MonthlyLimitEditorModel> editor_;
};

}  // namespace corvane
