#include "corvane/app/onboarding/OnboardingTexts.hpp"

#include "corvane/app/onboarding/OnboardingStep.hpp"

namespace corvane {

QVariantMap OnboardingTexts::texts() {
  return {
      {"problemTitle", QString::fromUtf8(problemFigureTitle)},
  };
}

QString OnboardingTexts::stepCaption(int step) const {
  const auto known = onboardingStepFrom(step);
  return known ? QString::fromStdString(stepCaptionText(*known)) : QString();
}

}  // namespace corvane
