#pragma once
// Whether the set-up guide is on screen, and what the guide and the user did during this run.
// The guide comes up by itself (once the filter's state is known) until set-up is complete, and
// can always be left; a guide left stays away for the run unless the user opens it again. It
// switches filtering on by itself at most once per run. Completion ("corvane.onboarding.completed")
// is kept across runs; a complete set-up does not close a guide on screen, which waits on its last
// step for the user. A guide on screen is drawn in the section's place until the user picks a
// section, which is then shown with the guide as a card beside it. One coordinator for the
// application. Main thread.

#include <QObject>
#include <functional>

#include "corvane/app/filtercontrol/MDMFilterState.hpp"
#include "corvane/app/onboarding/OnboardingSnapshot.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"

namespace corvane {

class OnboardingCoordinator : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isPresented READ isPresented WRITE setPresented NOTIFY isPresentedChanged)
  // Presented as a card beside the section the user picked, rather than in the section's place.
  Q_PROPERTY(bool isBesideSection READ isBesideSection NOTIFY isBesideSectionChanged)

 public:
  static constexpr const char* completedKey = "corvane.onboarding.completed";

  explicit OnboardingCoordinator(QObject* parent = nullptr);

  bool isPresented() const { return isPresented_; }
  bool isBesideSection() const { return isPresented_ && besideSection_; }
  bool skippedThisSession() const { return skipped_; }
  bool requestedFilterEnable() const { return requestedFilterEnable_; }
  // Each notifies only on a change. Presenting draws the whole guide in the section's place, also
  // when it was a card beside a section: every way of opening the guide brings all of it back.
  void setPresented(bool presented);
  // The user picked a section while the guide is on screen: it goes on as a card beside it.
  void showBesideSection();
  void setRequestedFilterEnable();

  // "Skip for now": away for this run, and no switching on by itself either.
  void skipForNow();
  void skip() { skipForNow(); }
  // "Open Corvane" on the last step: completed, and the guide goes.
  void finish(UserDefaults& defaults);

  // What one evaluation looks at, taken from the application's state by the shell.
  struct Facts {
    bool isDemo = false;
    OnboardingSnapshot snapshot;
    MDMFilterState ownership = MDMFilterState::unknown;
  };
  // Records completion, presents the guide when it should come up and switches filtering on once
  // (through `enableProtection`) when the filter runs with filtering off.
  void evaluate(const Facts& facts, UserDefaults& defaults, const std::function<void()>& enableProtection);

 Q_SIGNALS:
  void isPresentedChanged();
  void isBesideSectionChanged();
  void skippedThisSessionChanged();
  void requestedFilterEnableChanged();

 private:
  bool isPresented_ = false;
  bool besideSection_ = false;
  bool skipped_ = false;
  bool requestedFilterEnable_ = false;
};

}  // namespace corvane
