#pragma once
// Whether the set-up guide is shown over the main window's sections (it never takes their place).
// Set-up counts as complete once protection holds, which also ends a guide that is shown. The user
// can always leave it; one left stays away for the run unless the user opens it again. One
// coordinator for the application, made by start-up. Main thread.

#include <QObject>

#include "corvane/app/shell/AppModel.hpp"

namespace corvane {

class OnboardingCoordinator : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* completedKey = "corvane.onboarding.completed";

  explicit OnboardingCoordinator(QObject* parent = nullptr);

  bool isPresented() const { return isPresented_; }
  // Notifies only on a change.
  void setPresented(bool presented);
  // The user left the guide without finishing it: not presented again until the next start.
  void skip();

  // Outside demo mode: once protection holds, records completion and ends the guide; otherwise
  // presents it when set-up is not complete, the application owns the filter configuration, and the
  // guide was neither completed nor skipped.
  void evaluate(AppModel& model);
  struct Facts {
    bool isDemo = false;
    bool holdsProtection = false;
    MDMFilterState ownership = MDMFilterState::unknown;
  };
  void evaluate(const Facts& facts, UserDefaults& defaults);

 Q_SIGNALS:
  void isPresentedChanged();

 private:
  bool isPresented_ = false;
  bool skipped_ = false;
};

}  // namespace corvane
