#include "corvane/app/inspector/InspectorProxyController.hpp"

#include <string>
#include <utility>

namespace corvane {

InspectorProxyController::InspectorProxyController(QObject* parent)
    : QObject(parent), logger_("quillot.corvane", "inspector") {}

void InspectorProxyController::apply(bool enabled, std::vector<AppMatcher> apps) {
  ++applyCount_;
  const bool run = enabled && !apps.empty();
  if (!run) apps.clear();
  if (run == running_ && apps == apps_) return;
  running_ = run;
  apps_ = std::move(apps);
  if (running_) {
    logger_.notice("transparent proxy configuration started for " + std::to_string(apps_.size()) + " program" +
                   (apps_.size() == 1 ? "" : "s"));
  } else {
    logger_.notice("transparent proxy configuration stopped and removed");
  }
  Q_EMIT stateChanged();
}

}  // namespace corvane
