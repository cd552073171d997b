#include "corvane/app/filtercontrol/FilterController.hpp"

#include <utility>

#include "corvane/app/filtercontrol/InstallPlace.hpp"

namespace corvane {
namespace {

// While a recheck waits, the continuous clock is looked at this often, so a recheck that fell
// due while the machine slept runs soon after it wakes.
constexpr std::chrono::seconds recheckTick{1};

}  // namespace

// Answers of the systemd unit requests, handed to the controller while it exists.
class FilterController::RequestDelegate final : public UnitRequestDelegate {
 public:
  explicit RequestDelegate(FilterController* controller) : controller_(controller) {}

  UnitReplacement actionForReplacing(UnitRequestID, const UnitProperties&, const UnitProperties&) override {
    // The offered unit replaces the installed one whatever their versions, so the filter
    // always matches the application that activates it.
    return UnitReplacement::replace;
  }
  void needsPassword(UnitRequestID request) override {
    if (controller_) controller_->requestNeedsUserApproval(request);
  }
  void foundProperties(UnitRequestID request, const std::vector<UnitProperties>& properties) override {
    if (controller_) controller_->requestFoundProperties(request, properties);
  }
  void didFinish(UnitRequestID request, UnitChangeResult result) override {
    if (controller_) controller_->requestDidFinish(request, result);
  }
  void didFail(UnitRequestID request, const UnitRequestError& error) override {
    if (controller_) controller_->requestDidFail(request, error);
  }

 private:
  QPointer<FilterController> controller_;
};

FilterController::FilterController(SystemUnitServicesPtr services, ClockPtr clock, SchedulerPtr mainThread,
                                   std::string programFolder, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      clock_(std::move(clock)),
      mainThread_(std::move(mainThread)),
      programFolder_(std::move(programFolder)),
      log_("quillot.corvane", "controller"),
      delegate_(std::make_shared<RequestDelegate>(this)) {
  filterErrorText_ = filterErrorText();
  start();
}

void FilterController::start() {
  const QPointer<FilterController> self(this);
  configurationObserver_ = services_->observeFilterConfiguration([self] {
    if (self) self->postRefresh();
  });
  postRefresh();
  requestProperties();
}

void FilterController::postRefresh() {
  const QPointer<FilterController> self(this);
  mainThread_->post([self] {
    if (self) self->refresh();
  });
}

FilterController::~FilterController() { cancelRecheck(); }

// ---- comparing setters

void FilterController::storeUnitState(SystemUnitState state) {
  if (state == unitState_) return;
  unitState_ = std::move(state);
  Q_EMIT unitStateChanged();
  updateFilterErrorText();
}

void FilterController::storeIsFilterEnabled(bool value) {
  if (value == isFilterEnabled_) return;
  isFilterEnabled_ = value;
  Q_EMIT isFilterEnabledChanged();
}

void FilterController::storeFilterError(std::optional<std::string> value) {
  if (value == filterError_) return;
  filterError_ = std::move(value);
  Q_EMIT filterErrorChanged();
  updateFilterErrorText();
}

void FilterController::storeActivation(std::optional<UnitActivation> value) {
  if (value == activation_) return;
  activation_ = value;
  Q_EMIT activationChanged();
}

void FilterController::storeHealth(FilterHealth::Verdict value) {
  if (value == health_) return;
  health_ = value;
  Q_EMIT healthChanged();
}

void FilterController::storeFilterOwnership(MDMFilterState value) {
  if (value == filterOwnership_) return;
  filterOwnership_ = value;
  Q_EMIT filterOwnershipChanged();
  updateFilterErrorText();
}

void FilterController::storeLookupError(std::optional<std::string> value) {
  if (value == lookupError_) return;
  lookupError_ = std::move(value);
  Q_EMIT lookupErrorChanged();
}

void FilterController::updateFilterErrorText() {
  std::string text = filterErrorText();
  if (text == filterErrorText_) return;
  filterErrorText_ = std::move(text);
  Q_EMIT filterErrorTextChanged();
}

std::string FilterController::filterErrorText() const {
  if (filterError_ == declinedPromptText) return declinedPromptStatus;
  if (filterError_) return filterErrorPrefix + *filterError_;
  if (filterOwnership_ == MDMFilterState::managed && unitState_.kind == SystemUnitState::Case::active) {
    return managedStatus;
  }
  return unitState_.statusText();
}

// ---- systemd unit requests

void FilterController::requestProperties() {
  openPropertiesRequests_.insert(services_->submitPropertiesRequest(filterUnitIdentifier, delegate_));
}

void FilterController::activate() {
  if (InstallPlace::needsMove(programFolder_)) {
    log_.error("activation skipped, app runs from " + escapedForLog(programFolder_));
    storeUnitState(SystemUnitState::error(locationRefusalText));
    return;
  }
  storeUnitState(SystemUnitState::Case::activating);
  storeActivation(UnitActivation::pending);
  services_->submitEnable(filterUnitIdentifier, delegate_);
}

void FilterController::deactivateUnit(std::function<void(DeactivationOutcome)> done) {
  if (deactivationDone_) {
    // The earlier waiter ends now rather than never; its request's answer is dropped.
    if (deactivationRequestID_) supersededDeactivations_.insert(*deactivationRequestID_);
    auto earlier = std::exchange(deactivationDone_, nullptr);
    earlier(std::unexpected(
        UnitRequestError{UnitRequestError::requestSuperseded, "A newer deactivation request replaced this one."}));
  }
  deactivationDone_ = std::move(done);
  deactivationRequestID_ = services_->submitDisable(filterUnitIdentifier, delegate_);
}

bool FilterController::isPropertiesRequest(UnitRequestID request) const {
  return openPropertiesRequests_.contains(request);
}

void FilterController::forgetPropertiesRequest(UnitRequestID request) { openPropertiesRequests_.erase(request); }

void FilterController::requestNeedsUserApproval(UnitRequestID) {
  storeUnitState(SystemUnitState::Case::needsApproval);
  if (activation_ == UnitActivation::pending) storeActivation(UnitActivation::needsApproval);
}

void FilterController::requestFoundProperties(UnitRequestID, const std::vector<UnitProperties>& found) {
  storeLookupError(std::nullopt);
  bool enabled = false;
  bool awaiting = false;
  for (const UnitProperties& entry : found) {
    enabled = enabled || (entry.enabled && !entry.stopping);
    awaiting = awaiting || entry.awaitingPassword;
  }
  if (enabled) {
    storeUnitState(SystemUnitState::Case::active);
  } else if (awaiting || !found.empty()) {
    storeUnitState(SystemUnitState::Case::needsApproval);
  } else {
    storeUnitState(SystemUnitState::Case::notInstalled);
  }
}

void FilterController::requestDidFinish(UnitRequestID request, UnitChangeResult result) {
  if (isPropertiesRequest(request)) {
    forgetPropertiesRequest(request);
    return;
  }
  if (supersededDeactivations_.erase(request) > 0) return;
  if (deactivationRequestID_ == request && deactivationDone_) {
    deactivationRequestID_.reset();
    auto done = std::exchange(deactivationDone_, nullptr);
    storeUnitState(SystemUnitState::Case::notInstalled);
    done(result);
    return;
  }
  if (result == UnitChangeResult::atNextBoot) {
    storeUnitState(SystemUnitState::Case::willActivateAfterReboot);
    storeActivation(UnitActivation::afterReboot);
  } else {
    storeUnitState(SystemUnitState::Case::active);
    storeActivation(UnitActivation::completed);
  }
}

void FilterController::requestDidFail(UnitRequestID request, const UnitRequestError& error) {
  const int code = error.code;
  const std::string description = error.description;
  if (isPropertiesRequest(request)) {
    forgetPropertiesRequest(request);
    if (code == UnitRequestError::notInstalled) {
      storeLookupError(std::nullopt);
      storeUnitState(SystemUnitState::Case::notInstalled);
      return;
    }
    log_.error("properties request failed: " + escapedForLog(description));
    // The reason is kept for the status to say: it, not "not installed", is what the user sees.
    storeLookupError(description);
    if (unitState_.kind == SystemUnitState::Case::unknown) storeUnitState(SystemUnitState::Case::notInstalled);
    return;
  }
  if (supersededDeactivations_.erase(request) > 0) return;
  if (deactivationRequestID_ == request && deactivationDone_) {
    deactivationRequestID_.reset();
    auto done = std::exchange(deactivationDone_, nullptr);
    done(std::unexpected(error));
    return;
  }
  storeUnitState(SystemUnitState::error(description, code));
  storeActivation(UnitActivation::failed);
}

// ---- the content-filter configuration

void FilterController::updateOwnership(const ContentFilterPreferences& preferences) {
  const bool hasConfiguration = preferences.providerConfiguration.has_value();
  if (hasConfiguration != hasConfiguration_) {
    hasConfiguration_ = hasConfiguration;
    Q_EMIT hasConfigurationChanged();
  }
  const std::optional<std::string> organization =
      hasConfiguration ? preferences.providerConfiguration->organization : std::nullopt;
  const MDMFilterState state = MDMFilterState::from(hasConfiguration, organization, refusedSave_);
  if (state == filterOwnership_) return;
  log_.info("filter configuration ownership " + std::string(text(state)));
  storeFilterOwnership(state);
}

void FilterController::refresh(std::function<void()> done) {
  const QPointer<FilterController> self(this);
  services_->loadFilterPreferences([self, done = std::move(done)](auto loaded) {
    if (!self) return;
    if (loaded) {
      self->storeIsFilterEnabled(loaded->enabled);
      self->updateOwnership(*loaded);
    } else {
      self->log_.error("loading filter preferences failed: " + escapedForLog(loaded.error().description));
      if (self->filterOwnership_ == MDMFilterState::unknown) self->storeFilterOwnership(MDMFilterState::appOwned);
    }
    if (done) done();
  });
}

void FilterController::setFilterEnabled(bool enabled, std::function<void()> done) {
  const QPointer<FilterController> self(this);
  services_->loadFilterPreferences([self, enabled, done = std::move(done)](auto loaded) mutable {
    if (!self) return;
    if (!loaded) {
      self->saveFailed(loaded.error(), false, std::move(done));
      return;
    }
    ContentFilterPreferences preferences = *loaded;
    const bool hadConfiguration = preferences.providerConfiguration.has_value();
    self->updateOwnership(preferences);
    if (self->filterOwnership_ == MDMFilterState::managed) {
      self->log_.info("filter configuration is managed by a profile, leaving it as installed");
      self->storeFilterError(std::nullopt);
      self->refresh(std::move(done));
      return;
    }
    if (!enabled && !hadConfiguration && !preferences.enabled) {
      // Nothing is installed and the system reads that as off; saving a configuration without a
      // provider would only fail.
      self->storeFilterError(std::nullopt);
      self->refresh(std::move(done));
      return;
    }
    // Where no configuration means on (this machine's filter), turning it off installs one.
    if (enabled || !hadConfiguration) {
      preferences.providerConfiguration = ContentFilterProviderConfiguration{true, std::nullopt};
      preferences.localizedDescription = configurationDescription;
    }
    preferences.enabled = enabled;
    self->services_->saveFilterPreferences(
        preferences, [self, enabled, hadConfiguration, done = std::move(done)](auto saved) mutable {
          if (!self) return;
          if (!saved && !enabled && saved.error().domain == ContentFilterError::filterDomain &&
              saved.error().code == ContentFilterError::configurationDeclined) {
            // Turning off was not confirmed: the filter stays on, nothing failed.
            self->log_.info("the owner did not confirm switching the filter off");
            self->storeFilterError(std::nullopt);
            self->refresh(std::move(done));
            return;
          }
          if (!saved) {
            self->saveFailed(saved.error(), hadConfiguration, std::move(done));
            return;
          }
          self->storeFilterError(std::nullopt);
          self->refresh(std::move(done));
        });
  });
}

void FilterController::saveFailed(const ContentFilterError& error, bool hadConfiguration, std::function<void()> done) {
  if (MDMFilterState::isManagedError(error.domain, error.code, hadConfiguration)) {
    log_.info("the system refused to change the filter configuration, treating it as managed");
    refusedSave_ = true;
    storeFilterError(std::nullopt);
  } else if (error.domain == ContentFilterError::filterDomain &&
             (error.code == ContentFilterError::configurationDeclined ||
              (!hadConfiguration && error.code == ContentFilterError::configurationPermissionDenied))) {
    log_.info("the owner declined the filter prompt");
    storeFilterError(std::string(declinedPromptText));
  } else {
    log_.error("filter configuration failed: " + escapedForLog(error.description));
    storeFilterError(error.description);
  }
  refresh(std::move(done));
}

void FilterController::removeConfiguration(std::function<void()> done) {
  const QPointer<FilterController> self(this);
  services_->loadFilterPreferences([self, done = std::move(done)](auto loaded) mutable {
    if (!self) return;
    if (!loaded) {
      self->log_.error("removing the filter configuration failed: " + escapedForLog(loaded.error().description));
      if (done) done();
      return;
    }
    if (!loaded->providerConfiguration) {
      if (done) done();
      return;
    }
    self->services_->removeFilterPreferences([self, done = std::move(done)](auto removed) {
      if (!self) return;
      if (!removed) {
        self->log_.error("removing the filter configuration failed: " + escapedForLog(removed.error().description));
      }
      if (done) done();
    });
  });
}

// ---- health

void FilterController::updateHealth(std::optional<bool> filterRunning, std::function<void()> recheck) {
  if (filterRunning != filterReportsRunning_) {
    filterReportsRunning_ = filterRunning;
    Q_EMIT filterReportsRunningChanged();
  }
  const FilterHealth::Verdict verdict = healthState_.assess(isFilterEnabled_, filterRunning, clock_->now());
  if (verdict != health_) {
    log_.info("filter health " + std::string(text(verdict)));
    storeHealth(verdict);
  }
  cancelRecheck();
  if (verdict == FilterHealth::Verdict::running || verdict == FilterHealth::Verdict::failed) return;
  const QPointer<FilterController> self(this);
  if (verdict == FilterHealth::Verdict::repair) {
    log_.error("filter enabled but not running, saving the configuration again");
    mainThread_->post([self] {
      if (self) self->setFilterEnabled(true);
    });
  }
  const auto due = clock_->continuous() + std::chrono::duration_cast<std::chrono::nanoseconds>(recheckDelay);
  const Scheduler::TimerId timer = mainThread_->scheduleRepeating(recheckTick, [self] {
    if (self) self->checkRecheck();
  });
  recheck_ = Recheck{timer, due, std::move(recheck)};
}

void FilterController::checkRecheck() {
  if (!recheck_ || clock_->continuous() < recheck_->due) return;
  std::function<void()> action = std::move(recheck_->action);
  cancelRecheck();
  if (action) action();
}

void FilterController::cancelRecheck() {
  if (!recheck_) return;
  mainThread_->cancel(recheck_->timer);
  recheck_.reset();
}

}  // namespace corvane
