#include "corvane/app/kit/GalleryModelLink.hpp"

namespace corvane {
namespace {

std::string keyOf(const AppIdentity& app) { return app.signingIdentifier.value_or("path:" + app.path); }

}  // namespace

void GalleryModelLink::setNetworkLock(bool value) {
  if (value == networkLock_) return;
  networkLock_ = value;
  Q_EMIT changed();
}

void GalleryModelLink::setTravelMode(bool value) {
  if (value == travelMode_) return;
  travelMode_ = value;
  Q_EMIT changed();
}

void GalleryModelLink::setUpdateLocked(bool value) {
  if (value == updateLocked_) return;
  updateLocked_ = value;
  Q_EMIT changed();
}

void GalleryModelLink::setRestartPending(bool value) {
  if (value == restartPending_) return;
  restartPending_ = value;
  Q_EMIT changed();
}

NetworkRestrictions GalleryModelLink::restrictions() const {
  return {networkLock_, travelMode_, updateLocked_ ? std::optional(reference_ + 3600) : std::nullopt};
}

void GalleryModelLink::setRestrictions(bool networkLock, bool travelMode) {
  if (networkLock == networkLock_ && travelMode == travelMode_) return;
  networkLock_ = networkLock;
  travelMode_ = travelMode;
  Q_EMIT changed();
}

std::optional<UpdateLockState> GalleryModelLink::updateLock() const {
  if (!updateLocked_) return std::nullopt;
  return UpdateLockState{restartPending_};
}

void GalleryModelLink::unlockUpdate(bool success) {
  if (success) setUpdateLocked(false);
}

std::optional<Verdict> GalleryModelLink::appVerdict(const AppIdentity& app) const {
  const auto found = verdicts_.find(keyOf(app));
  if (found == verdicts_.end()) return std::nullopt;
  return found->second;
}

void GalleryModelLink::setAppVerdict(std::optional<Verdict> verdict, const AppIdentity& app) {
  if (verdict) {
    verdicts_[keyOf(app)] = *verdict;
  } else {
    verdicts_.erase(keyOf(app));
  }
  Q_EMIT changed();
}

void GalleryModelLink::decide(const QString& signingIdentifier, int verdict) {
  AppIdentity app;
  app.signingIdentifier = signingIdentifier.toStdString();
  setAppVerdict(verdict >= 0 && verdict <= 2 ? std::optional(static_cast<Verdict>(verdict)) : std::nullopt, app);
}

}  // namespace corvane
