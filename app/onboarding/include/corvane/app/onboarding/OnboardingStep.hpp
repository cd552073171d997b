#pragma once
// The set-up guide's steps, in the order the user meets them. The raw values are fixed: the views
// number the steps by them and QML passes them as integers.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

enum class OnboardingStep : std::uint8_t {
  install = 0,   // install the filter
  approve = 1,   // enable and start its service
  allow = 2,     // switch filtering on
  failMode = 3,  // choose what happens while the application is away
  done = 4,      // nothing left: protection is on
};

inline constexpr std::array<OnboardingStep, 5> allOnboardingSteps{OnboardingStep::install, OnboardingStep::approve,
                                                                  OnboardingStep::allow, OnboardingStep::failMode,
                                                                  OnboardingStep::done};

// The step of a raw value; none outside 0 to 4.
std::optional<OnboardingStep> onboardingStepFrom(int raw);
constexpr int rawValue(OnboardingStep step) { return static_cast<int>(step); }

// The steps that ask something of the user: the header counts "of" this many.
inline constexpr int countedOnboardingSteps = 4;

// "Step 1 of 4": a step's header caption, numbered from one.
std::string stepCaptionText(OnboardingStep step);

}  // namespace corvane
