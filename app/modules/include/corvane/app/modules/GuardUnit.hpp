#pragma once
// The guard daemon's unit as the services layer sees it, told to the process guard centre as its
// unit state. The state follows the unit, never what a request returned: its properties are
// asked for when the centre is switched on, when the link to the guard drops, and after each switch
// of the unit. No unit is not installed, a disabled one waits for approval, one that runs is
// active, and one switched on that does not run is an error saying so. activate() (the health
// banner's Install, Switch On and Try Again) enables and starts the unit, deactivate() (the
// centre's unitStopRequested) stops and disables it, each through the services, which run Corvane
// Guard's own switch program (pkexec) for a process that is not root. Main thread: the services
// answer on it.

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

#include "corvane/app/filtercontrol/SystemUnitState.hpp"
#include "corvane/platform/SystemUnitServices.hpp"

namespace corvane {

class ProcessGuardCenter;

// The centre's unit state for what systemd says of the guard's unit; none: not installed.
SystemUnitState guardUnitState(const std::optional<UnitProperties>& unit);

class GuardUnit : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* identifier = "quillot.corvane.guard";

  // The centre must outlive the unit's requests' answers or be gone (then they are dropped).
  GuardUnit(ProcessGuardCenter* center, SystemUnitServicesPtr services, QObject* parent = nullptr);
  ~GuardUnit() override;

  // Asks for the unit's properties; nothing in demo mode.
  void refresh();
  // Enables and starts the unit: the centre reads activating until the unit is looked at again.
  void activate();
  // Stops and disables the unit; the centre hears unitStopFinished() once that is answered.
  void deactivate();

 private:
  class Requests;
  QPointer<ProcessGuardCenter> center_;
  SystemUnitServicesPtr services_;
  std::shared_ptr<Requests> requests_;
  bool linkWasUp_ = false;
};

}  // namespace corvane
