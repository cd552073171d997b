#include "corvane/app/filtercontrol/InspectorProxyStep.hpp"

#include <utility>

namespace corvane {

InspectorProxyStep::InspectorProxyStep(SchedulerPtr mainThread, FilterSettingsState& settings, QObject* parent)
    : QObject(parent), mainThread_(std::move(mainThread)), controller_(new InspectorProxyController(this)) {
  connect(&settings, &FilterSettingsState::settingsReported, this, &InspectorProxyStep::follow);
}

InspectorProxyStep::~InspectorProxyStep() = default;

void InspectorProxyStep::follow(const FilterSettings& reported) {
  // The Inspector rules act inside the filter; the proxy configuration does not depend on them.
  InspectorSettings forProxy = reported.inspector;
  forProxy.rules.clear();
  if (appliedInspector_ == forProxy) return;
  appliedInspector_ = forProxy;
  QPointer<InspectorProxyController> proxy = controller_;
  mainThread_->post([proxy, forProxy]() {
    if (proxy) proxy->apply(forProxy);
  });
}

}  // namespace corvane
