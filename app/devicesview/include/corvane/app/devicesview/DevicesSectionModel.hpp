#pragma once
// The Camera & Mic section: while monitoring is off, that and the switch to turn it on; else the
// live cards of the camera and the microphone (technical in geek mode), today's timeline and the
// list of past uses with its clearing. Main thread.

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "corvane/app/devicesview/DeviceTodayTimelineModel.hpp"
#include "corvane/app/devicesview/DeviceViewsEnvironment.hpp"
#include "corvane/app/devicesview/LiveDeviceCardModel.hpp"
#include "corvane/app/kit/KeyedListModel.hpp"

namespace corvane {

class DevicesSectionModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The main window makes the Camera & Mic section's model.")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString detail READ detail CONSTANT)
  Q_PROPERTY(bool monitoring READ monitoring NOTIFY changed)
  Q_PROPERTY(QString offSymbol READ offSymbol CONSTANT)
  Q_PROPERTY(QString offTitle READ offTitle CONSTANT)
  Q_PROPERTY(QString offText READ offText CONSTANT)
  Q_PROPERTY(QString turnOnTitle READ turnOnTitle CONSTANT)
  Q_PROPERTY(corvane::LiveDeviceCardModel* camera READ camera CONSTANT)
  Q_PROPERTY(corvane::LiveDeviceCardModel* microphone READ microphone CONSTANT)
  Q_PROPERTY(corvane::DeviceTodayTimelineModel* timeline READ timeline CONSTANT)
  Q_PROPERTY(QString historyCaption READ historyCaption CONSTANT)
  Q_PROPERTY(QString historyEmpty READ historyEmpty CONSTANT)
  Q_PROPERTY(QString clearTitle READ clearTitle CONSTANT)
  Q_PROPERTY(bool hasHistory READ hasHistory NOTIFY changed)
  Q_PROPERTY(QString appHeader READ appHeader CONSTANT)
  Q_PROPERTY(QString deviceHeader READ deviceHeader CONSTANT)
  Q_PROPERTY(QString startedHeader READ startedHeader CONSTANT)
  Q_PROPERTY(QString durationHeader READ durationHeader CONSTANT)
  // Past uses, latest first: key, iconPath, showsIcon, title, device, deviceSymbol, started, duration.
  Q_PROPERTY(corvane::KeyedListModel* history READ history CONSTANT)

 public:
  explicit DevicesSectionModel(DeviceViewsEnvironment* environment, QObject* parent = nullptr);

  QString title() const { return QStringLiteral("Camera & Mic"); }
  QString detail() const { return QStringLiteral("Which apps use your camera and microphone"); }
  bool monitoring() const { return monitoring_; }
  QString offSymbol() const { return QStringLiteral("camera.slash"); }
  QString offTitle() const;
  QString offText() const;
  QString turnOnTitle() const { return QStringLiteral("Turn On Monitoring"); }
  LiveDeviceCardModel* camera() const { return camera_.get(); }
  LiveDeviceCardModel* microphone() const { return microphone_.get(); }
  DeviceTodayTimelineModel* timeline() const { return timeline_.get(); }
  QString historyCaption() const { return QStringLiteral("History"); }
  QString historyEmpty() const { return QStringLiteral("No camera or microphone use recorded yet."); }
  QString clearTitle() const { return QStringLiteral("Clear History"); }
  bool hasHistory() const { return history_->count() > 0; }
  QString appHeader() const { return QStringLiteral("App"); }
  QString deviceHeader() const { return QStringLiteral("Device"); }
  QString startedHeader() const { return QStringLiteral("Started"); }
  QString durationHeader() const { return QStringLiteral("Duration"); }
  KeyedListModel* history() const { return history_.get(); }

  Q_INVOKABLE void turnOnMonitoring();
  Q_INVOKABLE void clearHistory();

  void refresh();

 Q_SIGNALS:
  void changed();

 private:
  QPointer<DeviceViewsEnvironment> environment_;
  bool monitoring_ = true;
  bool hadHistory_ = false;
  std::unique_ptr<LiveDeviceCardModel> camera_;
  std::unique_ptr<LiveDeviceCardModel> microphone_;
  std::unique_ptr<DeviceTodayTimelineModel> timeline_;
  std::unique_ptr<KeyedMapRows> history_;
};

}  // namespace corvane
