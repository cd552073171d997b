#pragma once
// What the filter does when the application stops unexpectedly: the owner's response, held until the
// filter's settings are known, the choice shown for it, and a response managed preferences force.
// Main thread only.

#include <QObject>
#include <optional>

#include "corvane/shared/protocol/FilterSettings.hpp"

namespace corvane {

class CrashResponseState : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // The owner's response while the filter's settings are not yet known.
  virtual const std::optional<CrashResponse>& pendingCrashResponse() const = 0;
  // The owner's response; held in pendingCrashResponse until the filter's settings are known.
  virtual void setCrashResponse(CrashResponse response) = 0;
  // Sends only when the choice changes.
  virtual void setCrashResponseChoice(CrashResponseChoice choice) = 0;
  // A response forced by managed preferences; the choice is left as it is.
  virtual void applyManagedCrashResponse(CrashResponse response) = 0;

 Q_SIGNALS:
  void pendingCrashResponseChanged();
};

}  // namespace corvane
