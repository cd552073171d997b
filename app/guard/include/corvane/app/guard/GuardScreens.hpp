#pragma once
// The Processes section and the process guard's module page for the screenshot command, over a
// desktop's launches in Protect (demo mode's): by app with a refused download opened, the timeline in Lockdown
// with launches waiting above it, the rules, the set-up waiting for approval, and the page
// ("process-guard-grouped-light", "process-guard-detail-dark", ...).

#include "corvane/app/guard/ProcessGuardSectionModel.hpp"
#include "corvane/app/kit/Screenshots.hpp"
#include "corvane/app/modules/ModuleManager.hpp"
#include "corvane/app/modules/ProcessGuardDetailModel.hpp"

namespace corvane {

struct ProcessGuardScreenStage {
  ModuleManager* modules = nullptr;
  ProcessGuardSectionModel* section = nullptr;
  ProcessGuardDetailModel* detail = nullptr;
};

void registerProcessGuardScreens(ScreenRegistry& registry, const ProcessGuardScreenStage& stage, bool dark);

}  // namespace corvane
