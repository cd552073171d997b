#include "corvane/app/updates/UpdateHUDModel.hpp"

#include <algorithm>
#include <cmath>

namespace corvane {

void UpdateHUDModel::setVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  Q_EMIT changed();
}

void UpdateHUDModel::replace(const UpdateCardContent& content) {
  if (content_ == content) return;
  content_ = content;
  Q_EMIT changed();
}

void UpdateHUDModel::showScreen(const UpdateCardContent& content) {
  onInstall_ = nullptr;
  onLater_ = nullptr;
  onDismiss_ = nullptr;
  replace(content);
}

void UpdateHUDModel::advance(const UpdateCardContent& content) { replace(content); }

double UpdateHUDModel::progress() const {
  if (!content_.progress || std::isnan(*content_.progress)) return 0;
  return std::clamp(*content_.progress, 0.0, 1.0);
}

int UpdateHUDModel::trailing() const {
  if (content_.hasActions) return actions;
  if (content_.dismissable) return ok;
  if (content_.progress) return percent;
  return none;
}

void UpdateHUDModel::install() {
  // A copy: the action may put up a new screen, which drops the stored one.
  if (std::function<void()> action = onInstall_) action();
}

void UpdateHUDModel::later() {
  if (std::function<void()> action = onLater_) action();
}

void UpdateHUDModel::dismiss() {
  if (std::function<void()> action = onDismiss_) action();
}

}  // namespace corvane
