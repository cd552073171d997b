#pragma once
// The set-up guide over the application: the snapshot it takes of the application's state, the
// coordinator's evaluation with the application's defaults and protection switch, and the guide's
// view model with its actions wired to the filter controller, the protection, the crash guard and
// the interface settings. It refreshes the snapshot and evaluates again whenever one of the
// snapshot's sources changes. The centres it reads are handed in; the protection and the demo
// flag are the root model's. Main thread.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "corvane/app/filtercontrol/FilterController.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/filtercontrol/XPCClient.hpp"
#include "corvane/app/modules/ManagedSettingsCenter.hpp"
#include "corvane/app/onboarding/OnboardingCoordinator.hpp"
#include "corvane/app/onboarding/OnboardingViewModel.hpp"
#include "corvane/app/shell/AppModel.hpp"
#include "corvane/app/shell/CrashGuard.hpp"
#include "corvane/app/shell/InterfaceSettings.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"

namespace corvane {

// What the guide's snapshot reads besides the root model; each is required and outlives its
// reader (the root model's centres).
struct OnboardingSources {
  FilterController* controller = nullptr;
  RulesClient* rules = nullptr;
  ManagedSettingsCenter* managed = nullptr;
};

// The guide's five facts from the application (demo mode: the demo filter's switch).
OnboardingSnapshot onboardingSnapshot(AppModel& model, const OnboardingSources& sources);

class AppOnboarding : public QObject {
  Q_OBJECT

 public:
  // Opens the installed copy of the application; empty: the guide's button does nothing.
  using OpenInstalled = std::function<void()>;

  // The raw pointers outlive the guide's link, as the model does (the root model's centres).
  struct Parts {
    OnboardingSources sources;
    // None in demo mode: the filter's client, whose connecting and dropping refresh the guide.
    XPCClient* client = nullptr;
    // Required: the fail-mode choice starts its heartbeat and checks in.
    CrashGuard* crashGuard = nullptr;
    // None: the coordinator neither evaluates nor records the guide's end.
    UserDefaultsPtr defaults;
  };

  AppOnboarding(AppModel* model, Parts parts, InterfaceSettings* interface, OnboardingCoordinator* coordinator,
                OpenInstalled openInstalled = {}, QObject* parent = nullptr);

  OnboardingViewModel* guide() const { return guide_.get(); }
  // Takes a new snapshot and evaluates.
  void refresh();

 private:
  QPointer<AppModel> model_;
  Parts parts_;
  QPointer<InterfaceSettings> interface_;
  QPointer<OnboardingCoordinator> coordinator_;
  std::unique_ptr<OnboardingViewModel> guide_;
  bool refreshing_ = false;
};

// The coordinator's evaluation on the application's state.
void evaluateOnboarding(OnboardingCoordinator& coordinator, AppModel& model, const AppOnboarding::Parts& parts);

}  // namespace corvane
