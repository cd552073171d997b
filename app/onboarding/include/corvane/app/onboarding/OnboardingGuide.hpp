#pragma once
// What the set-up guide shows for a snapshot, without Qt: the rail's rows and status, and the
// current step's texts and buttons. The guide's view model hands these to its QML.

#include <optional>
#include <string>
#include <vector>

#include "corvane/app/kit/Tone.hpp"
#include "corvane/app/onboarding/OnboardingSnapshot.hpp"

namespace corvane {

enum class RailState { done, current, upcoming };

struct RailRowContent {
  OnboardingStep step = OnboardingStep::install;
  std::string title;
  std::string detail;
  RailState state = RailState::upcoming;
  // The current row of a step that failed: drawn in red.
  bool problem = false;
  // "Step 1, Install the filter, Your turn".
  std::string accessibleLabel;
};

std::string railTitle(OnboardingStep step);
RailState railState(OnboardingStep step, const OnboardingSnapshot& snapshot);
std::string railDetail(OnboardingStep step, const OnboardingSnapshot& snapshot);
std::vector<RailRowContent> railRows(const OnboardingSnapshot& snapshot);
// A rail row's marker: the accent once done, amber for the current step (red when it failed),
// nothing for one to come; the title quieter for a step to come.
Tone railMarkerTone(const RailRowContent& row);
Tone railTitleTone(const RailRowContent& row);
// The step number in the marker of a step not done: white on red, dark on amber, quiet to come.
Tone railNumberTone(const RailRowContent& row);

// The card beside a section says where set-up stands: "Step 3 of 4, Allow filtering", or that
// every step is done.
std::string cardStepLine(const OnboardingSnapshot& snapshot);

enum class StatusIndicator { spinner, allow, deny, ask };
StatusIndicator statusIndicator(const OnboardingSnapshot& snapshot);
std::string statusLine(const OnboardingSnapshot& snapshot);

// primary and wide: the wide buttons (accented, plain); normal and link: the square ones.
enum class ButtonKind { primary, wide, normal, link };

struct GuideButton {
  // What the button does: "act", "retry", "enableRetry", "openInstalled".
  std::string action;
  std::string title;
  ButtonKind kind = ButtonKind::normal;
  std::string tooltip;
  // Return presses it.
  bool isDefault = false;

  bool operator==(const GuideButton&) const = default;
};

// Which drawing of a step is shown.
enum class StepVariant { install, elsewhere, start, restart, allow, failMode, done };

struct StepContent {
  OnboardingStep step = OnboardingStep::install;
  StepVariant variant = StepVariant::install;
  std::string title;
  std::string lead;
  // The figure (none while a problem takes its place).
  std::string figureCaption;
  std::vector<std::string> lines;
  // The note under a drawing.
  std::string figureNote;
  // The problem shown instead of the figure, and the advice for its code when there is one.
  std::optional<std::string> problem;
  std::optional<std::string> problemAdvice;
  // The waiting line beside or instead of the buttons; empty for none.
  std::string waiting;
  std::vector<GuideButton> buttons;
  std::string smallPrint;
};

// `runsElsewhere`: this copy runs from outside the places packages install programs (never in demo
// mode, which always shows the install drawing).
StepContent stepContent(const OnboardingSnapshot& snapshot, bool isDemo, bool runsElsewhere);

// The fail-mode step's cards, keepOpen first, and the done step's mode cards, simple first.
struct ChoiceCard {
  std::string value;
  std::string title;
  std::string description;
  std::string caveat;
};
const std::vector<ChoiceCard>& failModeCards();
const std::vector<ChoiceCard>& interfaceModeCards();

}  // namespace corvane
