#pragma once
// The one-line status of the camera and the microphone the overview shows: who uses each now,
// or that monitoring is off, and the button to the Camera & Mic section. Its summaries are
// redrawn every 5 s besides every change. Main thread.

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include "corvane/app/devicesview/DeviceViewsEnvironment.hpp"

namespace corvane {

class DeviceStatusStripModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The overview makes the device strip's model.")
  Q_PROPERTY(bool monitoring READ monitoring NOTIFY changed)
  // The amber bar along the leading edge: a device is in use.
  Q_PROPERTY(bool edgeLit READ edgeLit NOTIFY changed)
  // Two halves, camera then microphone: symbol, symbolTone, title, summary, summaryTone, inUse.
  Q_PROPERTY(QVariantList halves READ halves NOTIFY changed)
  Q_PROPERTY(QString offSymbol READ offSymbol CONSTANT)
  Q_PROPERTY(QString offText READ offText CONSTANT)
  Q_PROPERTY(QString buttonTitle READ buttonTitle NOTIFY changed)

 public:
  static constexpr int redrawMilliseconds = 5000;

  explicit DeviceStatusStripModel(DeviceViewsEnvironment* environment, QObject* parent = nullptr);

  bool monitoring() const { return monitoring_; }
  bool edgeLit() const { return edgeLit_; }
  QVariantList halves() const { return halves_; }
  QString offSymbol() const { return QStringLiteral("camera.slash"); }
  QString offText() const;
  QString buttonTitle() const { return buttonTitle_; }

  Q_INVOKABLE void openDetails();
  // Recomputes at the environment's present moment.
  void refresh();

 Q_SIGNALS:
  void changed();

 private:
  QPointer<DeviceViewsEnvironment> environment_;
  bool monitoring_ = true;
  bool edgeLit_ = false;
  QVariantList halves_;
  QString buttonTitle_;
  QTimer redraw_;
};

}  // namespace corvane
