#pragma once
// The switch every module centre holds: whether the module is on, notified only on change. Main thread.

#include <QObject>

namespace corvane {

class ModuleActivity : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)

 public:
  using QObject::QObject;
  bool isActive() const { return active_; }
  // Does nothing when the value is unchanged.
  void setActive(bool active);

 Q_SIGNALS:
  void activeChanged();

 protected:
  // After the value changed.
  virtual void activeDidChange() {}

 private:
  bool active_ = false;
};

}  // namespace corvane
