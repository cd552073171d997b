#pragma once
// What the lock banners and the program verdict picker read and change above the kit: the
// filter's network restrictions (network lock, travel mode, the update lock), the update lock's
// record and its unlocking, and a program's app-wide verdict. The application's root model fills
// it (app/shell's AppModelLink); the kit's views take it as their `model`, and tests a fake.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <chrono>
#include <functional>
#include <optional>

#include "corvane/platform/Date.hpp"
#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/records/Verdict.hpp"

namespace corvane {

// The settings that restrict the network, as the rules client mirrors them from the filter.
struct NetworkRestrictions {
  bool networkLock = false;
  bool travelMode = false;
  std::optional<Date> updateLockUntil;
  bool operator==(const NetworkRestrictions&) const = default;
};

// The update lock coordinator's record, while it has one.
struct UpdateLockState {
  bool restartPending = false;
  bool operator==(const UpdateLockState&) const = default;
};

class RootModelLink : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The application's root model provides the link.")

 public:
  using QObject::QObject;

  virtual NetworkRestrictions restrictions() const = 0;
  // The time the update lock is tested against.
  virtual Date now() const = 0;
  // Sets the two switches in a copy of the current settings and sends the whole copy.
  virtual void setRestrictions(bool networkLock, bool travelMode) = 0;

  // None while the coordinator has no record.
  virtual std::optional<UpdateLockState> updateLock() const = 0;
  // The coordinator's installing flag.
  virtual void setUpdateInstalling(bool installing) = 0;
  // Whether the coordinator still has its filter client.
  virtual bool hasFilterClient() const = 0;
  // Asks the filter client to lift the update lock within `timeout`; `done` gets the outcome,
  // exactly once.
  virtual void liftUpdateLock(std::chrono::milliseconds timeout, std::function<void(bool)> done) = 0;
  // The coordinator's unlock with the outcome of lifting the lock.
  virtual void unlockUpdate(bool success) = 0;
  // Asks the system to restart the machine.
  virtual void restartMachine() = 0;

  // The action of the program's first enabled app-wide rule; none without one.
  virtual std::optional<Verdict> appVerdict(const AppIdentity& app) const = 0;
  // Replaces the program's app-wide rules with one for `verdict` (none: with nothing) and sends
  // the rule list.
  virtual void setAppVerdict(std::optional<Verdict> verdict, const AppIdentity& app) = 0;

 Q_SIGNALS:
  // After the settings, the rules or the update lock's record changed.
  void changed();
};

}  // namespace corvane
