#pragma once
// The Overview dashboards' screens for the screenshot command, over the application's own log,
// prompts and traffic (a full log, 30 days of history): each dashboard, simple and geek, in the
// protected, locked, off and set-up-unfinished states ("dashboard-simple-protected-light",
// "dashboard-geek-setup-dark", ...), and wide and narrow for the protected one.

#include <functional>

#include "corvane/app/kit/Screenshots.hpp"
#include "corvane/app/overview/OverviewEnvironment.hpp"

namespace corvane {

struct OverviewScreenStage {
  // The application's environment; the screens show it in the state each one names.
  OverviewEnvironment* environment = nullptr;
  // Readies the application's data for the pictures (a full log); may be empty.
  std::function<void()> fill;
};

// The screens of one appearance, light or dark.
void registerOverviewScreens(ScreenRegistry& registry, const OverviewScreenStage& stage, bool dark);

}  // namespace corvane
