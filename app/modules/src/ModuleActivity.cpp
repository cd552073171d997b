#include "corvane/app/modules/ModuleActivity.hpp"

namespace corvane {

void ModuleActivity::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  activeDidChange();
  Q_EMIT activeChanged();
}

}  // namespace corvane
