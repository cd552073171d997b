#pragma once
// The guard daemon's unit as the services layer sees it, told to the process guard centre as its
// extension state: no unit is not installed, a disabled one waits for approval, an enabled one is
// active. Its properties are asked for when the centre is switched on; activate() (the health
// banner's Install, Switch On and Try Again) enables the unit, which asks for the administrator's
// password through pkexec. Main thread: the services answer on it.

#include <QObject>
#include <QPointer>
#include <memory>

#include "corvane/platform/SystemExtensionServices.hpp"

namespace corvane {

class ProcessGuardCenter;

class GuardUnit : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* identifier = "quillot.corvane.guard";

  // The centre must outlive the unit's requests' answers or be gone (then they are dropped).
  GuardUnit(ProcessGuardCenter* center, SystemExtensionServicesPtr services, QObject* parent = nullptr);
  ~GuardUnit() override;

  // Asks for the unit's properties; nothing in demo mode.
  void refresh();
  // Enables and starts the unit: the centre reads activating until it is answered.
  void activate();

 private:
  class Requests;
  QPointer<ProcessGuardCenter> center_;
  SystemExtensionServicesPtr services_;
  std::shared_ptr<Requests> requests_;
};

}  // namespace corvane
