#pragma once
// Today's timeline of the camera and the microphone: one lane per device with its bars (where
// each starts and how long it is, as fractions of the day, and whether it still runs), the
// present moment's marker, what each lane says aloud and the hour axis. Redrawn every 30 s
// besides every change to the recorded uses. Main thread.

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "corvane/app/devicesview/DeviceViewsEnvironment.hpp"
#include "corvane/app/kit/KeyedListModel.hpp"

namespace corvane {

class DeviceTodayTimelineModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The Camera & Mic section makes its timeline's model.")
  Q_PROPERTY(QString caption READ caption CONSTANT)
  Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
  Q_PROPERTY(QString help READ help CONSTANT)
  // Camera then microphone: title, symbol, accessibleName, summary and bars (start, span, live, tone).
  Q_PROPERTY(corvane::KeyedListModel* lanes READ lanes CONSTANT)
  // The present moment across the day, 0 to 1.
  Q_PROPERTY(double marker READ marker NOTIFY changed)
  Q_PROPERTY(QStringList hours READ hours CONSTANT)

 public:
  static constexpr int redrawMilliseconds = 30000;

  explicit DeviceTodayTimelineModel(DeviceViewsEnvironment* environment, QObject* parent = nullptr);

  QString caption() const { return QStringLiteral("Today"); }
  QString subtitle() const { return QStringLiteral("when the camera and microphone were on"); }
  QString help() const;
  KeyedListModel* lanes() { return &lanes_; }
  double marker() const { return marker_; }
  QStringList hours() const;

  void refresh();

 Q_SIGNALS:
  void changed();

 private:
  QPointer<DeviceViewsEnvironment> environment_;
  // Keyed by device: a redraw changes the lane whose bars or summary moved, in place.
  KeyedMapRows lanes_{{"key", "title", "symbol", "accessibleName", "summary", "bars"}};
  double marker_ = 0;
  QTimer redraw_;
};

}  // namespace corvane
