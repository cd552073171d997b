#pragma once
// Whether the set-up guide takes the main window. The guide itself does not exist yet; here set-up
// counts as complete once protection holds. One coordinator for the application, made by start-up.
// Main thread.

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

  // Outside demo mode: records completion, or presents the guide when set-up is not complete, the
  // application owns the filter configuration, and the guide was neither completed nor skipped.
  void evaluate(AppModel& model);

 Q_SIGNALS:
  void isPresentedChanged();

 private:
  bool isPresented_ = false;
  bool skipped_ = false;
};

}  // namespace corvane
