#include "corvane/app/onboarding/OnboardingStep.hpp"

namespace corvane {

std::optional<OnboardingStep> onboardingStepFrom(int raw) {
  if (raw < 0 || raw > rawValue(OnboardingStep::done)) return std::nullopt;
  return static_cast<OnboardingStep>(raw);
}

std::string stepCaptionText(OnboardingStep step) {
  return "Step " + std::to_string(rawValue(step) + 1) + " of " + std::to_string(countedOnboardingSteps);
}

}  // namespace corvane
