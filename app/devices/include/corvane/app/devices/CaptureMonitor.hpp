#pragma once
// What watches one capture device and reports every use of it: after each of its refreshes the
// complete list of current uses (an empty list: the device is free). Main thread.

#include <QObject>
#include <vector>

#include "corvane/app/devices/DeviceUsage.hpp"

namespace corvane {

class CaptureMonitor : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Idempotent; the first snapshot follows, at once or after the first reading.
  virtual void start() = 0;
  // Idempotent; no snapshot follows.
  virtual void stop() = 0;
  // Whether its uses can be tied to programs now.
  virtual bool attributionAvailable() const { return true; }

 Q_SIGNALS:
  void snapshot(const std::vector<corvane::DeviceUsage>& usages);
  void attributionChanged(bool available);
};

}  // namespace corvane
