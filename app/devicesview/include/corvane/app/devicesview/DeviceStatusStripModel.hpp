#pragma once
// The one-line status of the camera and the microphone the overview shows: who uses each now,
// or that monitoring is off, and the button to the Camera & Mic section. Its summaries are
// redrawn every 5 s besides every change. Main thread.

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "corvane/app/devicesview/DeviceViewsEnvironment.hpp"
#include "corvane/app/kit/KeyedListModel.hpp"

namespace corvane {

class DeviceStatusStripModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The overview makes the device strip's model.")
  Q_PROPERTY(bool monitoring READ monitoring NOTIFY changed)
  // The amber bar along the leading edge: a device is in use.
  Q_PROPERTY(bool edgeLit READ edgeLit NOTIFY changed)
  // Two halves, camera then microphone: key, symbol, symbolTone, title, summary, summaryTone, inUse;
  // a redraw changes the half whose use moved, in place.
  Q_PROPERTY(corvane::KeyedListModel* halves READ halves CONSTANT)
  Q_PROPERTY(QString offSymbol READ offSymbol CONSTANT)
  Q_PROPERTY(QString offText READ offText CONSTANT)
  Q_PROPERTY(QString buttonTitle READ buttonTitle NOTIFY changed)

 public:
  static constexpr int redrawMilliseconds = 5000;

  explicit DeviceStatusStripModel(DeviceViewsEnvironment* environment, QObject* parent = nullptr);

  bool monitoring() const { return monitoring_; }
  bool edgeLit() const { return edgeLit_; }
  KeyedListModel* halves() { return &halves_; }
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
  KeyedMapRows halves_{{"key", "symbol", "symbolTone", "title", "summary", "summaryTone", "inUse"}};
  QString buttonTitle_;
  QTimer redraw_;
};

}  // namespace corvane
