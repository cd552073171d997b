#pragma once
// Keeps the Inspector's transparent proxy in step with the filter's settings: each record the filter
// reports hands its Inspector part (without the rules, which act inside the filter) to the proxy
// controller in a main-thread task, unless it equals the part handed last. Main thread only.

#include <QObject>
#include <QPointer>
#include <optional>

#include "corvane/app/filtercontrol/FilterSettingsState.hpp"
#include "corvane/app/inspector/data/InspectorProxyController.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/shared/inspector/InspectorSettings.hpp"

namespace corvane {

class InspectorProxyStep : public QObject {
  Q_OBJECT

 public:
  // `mainThread` runs the proxy's task (the application's MainThreadScheduler); `settings` is
  // followed for as long as both live.
  InspectorProxyStep(SchedulerPtr mainThread, FilterSettingsState& settings, QObject* parent = nullptr);
  ~InspectorProxyStep() override;

  // The proxy controller this step owns.
  InspectorProxyController& controller() { return *controller_; }
  // The Inspector settings last handed to the controller (always with no rules).
  const std::optional<InspectorSettings>& appliedInspector() const { return appliedInspector_; }

  void follow(const FilterSettings& reported);

 private:
  SchedulerPtr mainThread_;
  QPointer<InspectorProxyController> controller_;
  std::optional<InspectorSettings> appliedInspector_;
};

}  // namespace corvane
