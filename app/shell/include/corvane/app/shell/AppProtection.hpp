#pragma once
// Whether the application protects this computer: the protection status computed from the filter
// controller, the filter link and the settings (with its short title), since when protection has
// held, and the switch and the repair action. In demo mode the demo switch stands for the filter.
// Main thread only; protectionStatusChanged says the computed status differs from the one last
// seen, looked at once per turn however many inputs changed together.

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <string_view>

#include "corvane/app/filtercontrol/FilterController.hpp"
#include "corvane/app/filtercontrol/FilterSettingsState.hpp"
#include "corvane/app/filtercontrol/XPCClient.hpp"
#include "corvane/app/shell/ProtectionInputs.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"

namespace corvane {

class AppProtection : public QObject {
  Q_OBJECT

 public:
  struct Inputs {
    bool isDemo = false;
    // Held weakly; the client is none in demo mode.
    FilterController* controller = nullptr;
    XPCClient* client = nullptr;
    FilterSettingsState* rules = nullptr;
    // Whether an organisation forbids turning protection off (it forces the filter on or locks
    // the settings).
    std::function<bool()> offForbidden;
    SchedulerPtr mainThread;
    ClockPtr clock;
  };

  // Starts tracking at once; in demo mode protection counts as holding since `demoProtectedSince`.
  AppProtection(Inputs inputs, std::optional<Date> demoProtectedSince, QObject* parent = nullptr);

  // What the protection status is computed from, now.
  ProtectionInputs protectionInputs() const;
  // The protection status now, and its short title.
  ProtectionStatus protectionStatus() const;
  std::string_view statusTitle() const;
  // Demo mode: the demo switch; otherwise whether a filter client exists and is connected.
  bool isFilterOn() const;
  // Turns protection on or off; turning off is refused, silently, while an organisation forbids it.
  // The outcome shows later in the filter controller's state.
  void setProtection(bool on);
  // The repair action: switches the configuration on again, looks the unit up, or asks for
  // its activation again, by the unit's state.
  void activateFilterUnit();

  bool demoFilterEnabled() const { return demoFilterEnabled_; }
  void setDemoFilterEnabled(bool enabled);
  const std::optional<Date>& protectedSince() const { return protectedSince_; }
  // Keeps protectedSince: set at `now` when protection starts to hold, cleared when it stops.
  void updateProtectedSince(Date now);

 Q_SIGNALS:
  void demoFilterEnabledChanged();
  void protectedSinceChanged();
  void protectionStatusChanged();

 private:
  void track();
  void inputChanged();
  void setProtectedSince(std::optional<Date> moment);

  Inputs inputs_;
  QPointer<FilterController> controller_;
  QPointer<XPCClient> client_;
  QPointer<FilterSettingsState> rules_;
  bool demoFilterEnabled_ = true;
  std::optional<Date> protectedSince_;
  std::optional<ProtectionStatus> trackedStatus_;
  bool recheckPosted_ = false;
};

}  // namespace corvane
