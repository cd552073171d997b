#pragma once
// The set-up guide over the application: the snapshot it takes of the application's state, the
// coordinator's evaluation with the application's defaults and protection switch, and the guide's
// view model with its actions wired to the filter controller, the protection, the crash guard and
// the interface settings. It refreshes the snapshot and evaluates again whenever one of the
// snapshot's sources changes. Main thread.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "corvane/app/onboarding/OnboardingCoordinator.hpp"
#include "corvane/app/onboarding/OnboardingViewModel.hpp"
#include "corvane/app/shell/AppModel.hpp"
#include "corvane/app/shell/InterfaceSettings.hpp"

namespace corvane {

// The guide's five facts from the application (demo mode: the demo filter's switch).
OnboardingSnapshot onboardingSnapshot(AppModel& model);
// The coordinator's evaluation on the application's state.
void evaluateOnboarding(OnboardingCoordinator& coordinator, AppModel& model);

class AppOnboarding : public QObject {
  Q_OBJECT

 public:
  // Opens the installed copy of the application; empty: the guide's button does nothing.
  using OpenInstalled = std::function<void()>;

  AppOnboarding(AppModel* model, InterfaceSettings* interface, OnboardingCoordinator* coordinator,
                OpenInstalled openInstalled = {}, QObject* parent = nullptr);

  OnboardingViewModel* guide() const { return guide_.get(); }
  // Takes a new snapshot and evaluates.
  void refresh();

 private:
  QPointer<AppModel> model_;
  QPointer<InterfaceSettings> interface_;
  QPointer<OnboardingCoordinator> coordinator_;
  std::unique_ptr<OnboardingViewModel> guide_;
  bool refreshing_ = false;
};

}  // namespace corvane
