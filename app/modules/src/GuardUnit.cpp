#include "corvane/app/modules/GuardUnit.hpp"

#include <algorithm>
#include <functional>
#include <set>

#include "corvane/app/modules/ProcessGuardCenter.hpp"
#include "corvane/platform/Log.hpp"

namespace corvane {

SystemUnitState guardUnitState(const std::optional<UnitProperties>& unit) {
  if (!unit) return SystemUnitState::Case::notInstalled;
  switch (unit->activity) {
    case UnitActivity::running: return SystemUnitState::Case::active;
    case UnitActivity::starting: return SystemUnitState::Case::activating;
    case UnitActivity::unknown:
      // Nothing said of its program: the link tells whether it runs.
      return unit->enabled ? SystemUnitState::Case::active : SystemUnitState::Case::needsApproval;
    case UnitActivity::stopped:
    case UnitActivity::failed: break;
  }
  if (!unit->enabled) return SystemUnitState::Case::needsApproval;
  if (unit->activity == UnitActivity::failed) {
    return SystemUnitState::error(
        "its service failed. The system's journal says why (journalctl -u quillot.corvane.guard.service).");
  }
  return SystemUnitState::error("its service is switched on but does not run.");
}

class GuardUnit::Requests final : public UnitRequestDelegate {
 public:
  explicit Requests(QPointer<ProcessGuardCenter> center) : center_(std::move(center)) {}

  std::set<UnitRequestID> properties;
  std::set<UnitRequestID> activations;
  std::set<UnitRequestID> deactivations;
  // Looks at the unit again (the unit's own refresh, while it lives).
  std::function<void()> lookAgain;

  UnitReplacement actionForReplacing(UnitRequestID, const UnitProperties&, const UnitProperties&) override {
    return UnitReplacement::replace;
  }
  void needsPassword(UnitRequestID) override { tell(SystemUnitState::Case::needsApproval); }
  void foundProperties(UnitRequestID, const std::vector<UnitProperties>& found) override {
    const auto unit = std::ranges::find(found, std::string(GuardUnit::identifier), &UnitProperties::identifier);
    tell(guardUnitState(unit == found.end() ? std::nullopt : std::optional(*unit)));
  }
  void didFinish(UnitRequestID request, UnitChangeResult result) override {
    // A properties request has said what it found already.
    if (properties.erase(request)) return;
    const bool stopped = deactivations.erase(request) > 0;
    activations.erase(request);
    if (stopped && center_) center_->unitStopFinished();
    // Without systemd running the machine there is no unit's state to follow: enabled, the guard
    // starts with the next boot.
    if (!stopped && result == UnitChangeResult::atNextBoot) {
      tell(SystemUnitState::Case::willActivateAfterReboot);
      return;
    }
    if (lookAgain) lookAgain();
  }
  void didFail(UnitRequestID request, const UnitRequestError& error) override {
    if (deactivations.erase(request)) {
      // The guard goes on as the unit says; the owner is told through what the look finds.
      log_.error("Corvane Guard's unit was not stopped: " + error.description);
      if (center_) center_->unitStopFinished();
      if (lookAgain) lookAgain();
      return;
    }
    properties.erase(request);
    activations.erase(request);
    if (error.code == UnitRequestError::notInstalled) {
      tell(SystemUnitState::Case::notInstalled);
    } else {
      tell(SystemUnitState::error(error.description));
    }
  }

 private:
  void tell(const SystemUnitState& state) {
    if (center_) center_->setUnitState(state);
  }
  QPointer<ProcessGuardCenter> center_;
  const Logger log_{"quillot.corvane", "guard"};
};

GuardUnit::GuardUnit(ProcessGuardCenter* center, SystemUnitServicesPtr services, QObject* parent)
    : QObject(parent), center_(center), services_(std::move(services)), requests_(std::make_shared<Requests>(center)) {
  requests_->lookAgain = [self = QPointer<GuardUnit>(this)] {
    if (self) self->refresh();
  };
  if (!center_) return;
  connect(center_, &ModuleActivity::activeChanged, this, [this] {
    if (center_ && center_->isActive()) refresh();
  });
  connect(center_, &ProcessGuardCenter::unitStopRequested, this, &GuardUnit::deactivate);
  // A link that drops may mean the guard stopped: the unit says whether it still runs.
  connect(center_, &ProcessGuardCenter::guardChanged, this, [this] {
    if (!center_) return;
    const bool up = center_->isConnected();
    if (linkWasUp_ && !up && center_->isActive()) refresh();
    linkWasUp_ = up;
  });
  if (center_->isActive()) refresh();
}

GuardUnit::~GuardUnit() = default;

void GuardUnit::refresh() {
  if (!services_ || !center_ || center_->isDemo()) return;
  requests_->properties.insert(services_->submitPropertiesRequest(identifier, requests_));
}

void GuardUnit::activate() {
  if (!services_ || !center_ || center_->isDemo()) return;
  center_->setUnitState(SystemUnitState::Case::activating);
  requests_->activations.insert(services_->submitEnable(identifier, requests_));
}

void GuardUnit::deactivate() {
  if (!center_) return;
  if (!services_ || center_->isDemo()) {
    center_->unitStopFinished();
    return;
  }
  requests_->deactivations.insert(services_->submitDisable(identifier, requests_));
}

}  // namespace corvane
