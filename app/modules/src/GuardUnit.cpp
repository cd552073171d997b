#include "corvane/app/modules/GuardUnit.hpp"

#include <algorithm>
#include <set>

#include "corvane/app/modules/PendingModuleCentres.hpp"

namespace corvane {

class GuardUnit::Requests final : public SystemExtensionRequestDelegate {
 public:
  explicit Requests(QPointer<ProcessGuardCenter> center) : center_(std::move(center)) {}

  std::set<SystemExtensionRequestID> properties;

  SystemExtensionReplacement actionForReplacing(SystemExtensionRequestID, const SystemExtensionProperties&,
                                                const SystemExtensionProperties&) override {
    return SystemExtensionReplacement::replace;
  }
  void needsUserApproval(SystemExtensionRequestID) override { tell(ExtensionState::Case::needsApproval); }
  void foundProperties(SystemExtensionRequestID, const std::vector<SystemExtensionProperties>& found) override {
    const auto unit =
        std::ranges::find(found, std::string(GuardUnit::identifier), &SystemExtensionProperties::identifier);
    if (unit == found.end()) {
      tell(ExtensionState::Case::notInstalled);
    } else {
      tell(unit->enabled ? ExtensionState::Case::active : ExtensionState::Case::needsApproval);
    }
  }
  void didFinish(SystemExtensionRequestID request, SystemExtensionResult result) override {
    // A properties request has said what it found already.
    if (properties.erase(request)) return;
    tell(result == SystemExtensionResult::willCompleteAfterReboot ? ExtensionState::Case::willActivateAfterReboot
                                                                  : ExtensionState::Case::active);
  }
  void didFail(SystemExtensionRequestID request, const SystemExtensionError& error) override {
    properties.erase(request);
    if (error.code == SystemExtensionError::extensionNotFound) {
      tell(ExtensionState::Case::notInstalled);
    } else {
      tell(ExtensionState::error(error.description));
    }
  }

 private:
  void tell(const ExtensionState& state) {
    if (center_) center_->setExtensionState(state);
  }
  QPointer<ProcessGuardCenter> center_;
};

GuardUnit::GuardUnit(ProcessGuardCenter* center, SystemExtensionServicesPtr services, QObject* parent)
    : QObject(parent), center_(center), services_(std::move(services)), requests_(std::make_shared<Requests>(center)) {
  if (!center_) return;
  connect(center_, &ModuleActivity::activeChanged, this, [this] {
    if (center_ && center_->isActive()) refresh();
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
  center_->setExtensionState(ExtensionState::Case::activating);
  services_->submitActivation(identifier, requests_);
}

}  // namespace corvane
