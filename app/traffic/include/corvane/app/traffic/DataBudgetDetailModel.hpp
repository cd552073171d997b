#pragma once
// The model of the data-budget module's panel in the module catalogue (DataBudgetDetail.qml): the
// budgets summed up in one line with its over and near parts in their colours, the reminder that
// budgets only alert, and the way to the Data Budget section (geek mode) or the note that it
// belongs to geek mode; while traffic is not measured, the banner that turns measuring on.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include "corvane/app/traffic/BudgetTexts.hpp"
#include "corvane/app/traffic/DataBudgetCenter.hpp"
#include "corvane/app/traffic/DataBudgetViewEnvironment.hpp"

namespace corvane {

class DataBudgetDetailModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the module catalogue.")
  Q_PROPERTY(bool measuring READ measuring NOTIFY changed)
  Q_PROPERTY(bool geek READ geek NOTIFY changed)
  Q_PROPERTY(QVariantList summaryParts READ summaryParts NOTIFY changed)
  Q_PROPERTY(QString summaryText READ summaryText NOTIFY changed)
  Q_PROPERTY(QString alertsOnly READ alertsOnly CONSTANT)
  Q_PROPERTY(QString openTitle READ openTitle CONSTANT)
  Q_PROPERTY(QString simpleNote READ simpleNote CONSTANT)
  Q_PROPERTY(QString bannerText READ bannerText CONSTANT)
  Q_PROPERTY(QString bannerButton READ bannerButton CONSTANT)

 public:
  DataBudgetDetailModel(DataBudgetCenter* center, DataBudgetViewEnvironment* environment, QObject* parent = nullptr);

  bool measuring() const { return environment_ && environment_->measuring(); }
  bool geek() const { return environment_ && environment_->geek(); }
  // [{ text, tone }]: tone a palette name, "text" for the parts that keep the line's colour.
  QVariantList summaryParts() const;
  QString summaryText() const;
  QString alertsOnly() const { return QStringLiteral("Alerts only. Corvane never blocks an app for going over."); }
  QString openTitle() const { return QStringLiteral("Open Data Budget"); }
  QString simpleNote() const { return QStringLiteral("The Data Budget tab shows in Geek."); }
  QString bannerText() const {
    return QStringLiteral("Needs Measure traffic volume, which is off. Turn it on to see usage.");
  }
  QString bannerButton() const { return QStringLiteral("Turn On Measuring"); }

  Q_INVOKABLE void turnOnMeasuring();
  Q_INVOKABLE void openSection();

 Q_SIGNALS:
  void changed();

 private:
  std::vector<BudgetSummaryPart> parts() const;

  QPointer<DataBudgetCenter> center_;
  QPointer<DataBudgetViewEnvironment> environment_;
};

}  // namespace corvane
