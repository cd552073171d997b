#include "corvane/app/onboarding/OnboardingTexts.hpp"

#include "corvane/app/kit/StatusTexts.hpp"
#include "corvane/app/onboarding/OnboardingStep.hpp"

namespace corvane {

QString problemAdviceText(const QString& message) { return systemExtensionErrorAdvice(message).value_or(QString()); }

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
