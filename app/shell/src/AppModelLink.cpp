#include "corvane/app/shell/AppModelLink.hpp"

#include "corvane/platform/Log.hpp"

namespace corvane {
namespace {

const Logger& updateLog() {
  static const Logger logger("quillot.corvane", "update");
  return logger;
}

}  // namespace

AppModelLink::AppModelLink(AppModel& model, Parts parts, QObject* parent)
    : RootModelLink(parent), model_(model), parts_(std::move(parts)) {
  connect(parts_.rules, &RulesClient::settingsChanged, this, &RootModelLink::changed);
  connect(parts_.rules, &RulesClient::rulesChanged, this, &RootModelLink::changed);
}

NetworkRestrictions AppModelLink::restrictions() const {
  const FilterSettings& settings = parts_.rules->settings();
  return {settings.networkLock, settings.travelMode, settings.updateLockUntil};
}

Date AppModelLink::now() const { return parts_.clock->now(); }

void AppModelLink::setRestrictions(bool networkLock, bool travelMode) {
  FilterSettings settings = parts_.rules->settings();
  settings.networkLock = networkLock;
  settings.travelMode = travelMode;
  parts_.rules->updateSettings(settings);
}

void AppModelLink::setUpdateLockCoordinator(UpdateLockCoordinator* coordinator) {
  disconnect(recordConnection_);
  coordinator_ = coordinator;
  if (coordinator_) {
    recordConnection_ = connect(coordinator_, &UpdateLockCoordinator::recordChanged, this, &RootModelLink::changed);
  }
  Q_EMIT changed();
}

std::optional<UpdateLockState> AppModelLink::updateLock() const {
  if (!coordinator_ || !coordinator_->record()) return std::nullopt;
  return UpdateLockState{coordinator_->record()->restartPending};
}

void AppModelLink::liftUpdateLock(std::chrono::milliseconds timeout, std::function<void(bool)> done) {
  // The coordinator lifts it, forgets its record and hides the card's lock screen.
  if (coordinator_) {
    coordinator_->unlock(std::move(done));
    return;
  }
  FilterRulesLink* link = parts_.rulesLink;
  if (!link) {
    done(false);
    return;
  }
  link->setUpdateLock(std::nullopt, std::move(done), timeout);
}

void AppModelLink::unlockUpdate(bool success) {
  // The coordinator has logged and forgotten already.
  if (coordinator_) return;
  if (!success) {
    updateLog().notice("unlock failed: filter not reachable; the lock expires by itself");
    return;
  }
  if (const UserDefaultsPtr& defaults = parts_.defaults) (void)defaults->remove(updateLockKey);
  Q_EMIT changed();
}

void AppModelLink::restartMachine() {
  if (coordinator_) {
    coordinator_->requestRestart();
    return;
  }
  // Offered only with a pending restart, which needs the coordinator's record.
  updateLog().notice("restart request failed: no update is waiting for a restart");
}

}  // namespace corvane
