#pragma once
// The data budgets' screens for the screenshot command, over the demo's budgets: the Data Budget
// section measuring (wide and at the window's least width), with the notification warning, with
// the limit editor open and with measuring off, and the module panel in geek and simple mode
// ("data-budget-section-light", "data-budget-panel-geek-dark", ...).

#include <QQuickWindow>
#include <functional>

#include "corvane/app/kit/Screenshots.hpp"
#include "corvane/app/shell/AppModel.hpp"
#include "corvane/app/shell/InterfaceSettings.hpp"
#include "corvane/app/shell/MainWindowModel.hpp"

namespace corvane::program {

struct DataBudgetScreenStage {
  AppModel* model = nullptr;
  InterfaceSettings* interface = nullptr;
  MainWindowModel* window = nullptr;
  // Shows the main window and gives it (none when it did not load); hides it again.
  std::function<QQuickWindow*()> showWindow;
  std::function<void()> hideWindow;
};

// The screens of one appearance, light or dark.
void registerDataBudgetScreens(ScreenRegistry& registry, const DataBudgetScreenStage& stage, bool dark);

}  // namespace corvane::program
