#pragma once
// The model of the Data Budget section (DataBudgetSectionView.qml): the month and its reset, the
// budget counts beside the title, the warning when alerts cannot reach the user, and either the
// budget list (while traffic is measured) or the placeholder that turns measuring on. The list is
// made afresh each time measuring starts, so its editor state never outlives it.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "corvane/app/traffic/DataBudgetCenter.hpp"
#include "corvane/app/traffic/DataBudgetListModel.hpp"
#include "corvane/app/traffic/DataBudgetViewEnvironment.hpp"

namespace corvane {

class DataBudgetSectionModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the main window.")
  Q_PROPERTY(bool measuring READ measuring NOTIFY changed)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString summary READ summary NOTIFY changed)
  Q_PROPERTY(QString monthText READ monthText NOTIFY changed)
  Q_PROPERTY(QString description READ description CONSTANT)
  Q_PROPERTY(bool bannerShown READ bannerShown NOTIFY changed)
  Q_PROPERTY(QString bannerText READ bannerText CONSTANT)
  Q_PROPERTY(QString bannerButton READ bannerButton CONSTANT)
  Q_PROPERTY(QString placeholderTitle READ placeholderTitle CONSTANT)
  Q_PROPERTY(QString placeholderText READ placeholderText CONSTANT)
  Q_PROPERTY(QString placeholderButton READ placeholderButton CONSTANT)
  Q_PROPERTY(corvane::DataBudgetListModel* list READ list NOTIFY listChanged)

 public:
  DataBudgetSectionModel(DataBudgetCenter* center, DataBudgetViewEnvironment* environment, ClockPtr clock,
                         BudgetCalendar calendar = {}, QObject* parent = nullptr);
  ~DataBudgetSectionModel() override;

  bool measuring() const;
  QString title() const { return QStringLiteral("Data Budget"); }
  QString summary() const;
  QString monthText() const;
  QString description() const;
  bool bannerShown() const;
  QString bannerText() const;
  QString bannerButton() const { return QStringLiteral("Open Notification Settings"); }
  QString placeholderTitle() const { return QStringLiteral("Measure traffic volume is off"); }
  QString placeholderText() const;
  QString placeholderButton() const { return QStringLiteral("Turn On Measuring"); }
  // None while traffic is not measured.
  DataBudgetListModel* list() const { return list_.get(); }

  Q_INVOKABLE void turnOnMeasuring();
  Q_INVOKABLE void openNotificationSettings();

 Q_SIGNALS:
  void changed();
  void listChanged();

 private:
  void update();

  QPointer<DataBudgetCenter> center_;
  QPointer<DataBudgetViewEnvironment> environment_;
  ClockPtr clock_;
  BudgetCalendar calendar_;
  std::unique_ptr<DataBudgetListModel> list_;
};

}  // namespace corvane
