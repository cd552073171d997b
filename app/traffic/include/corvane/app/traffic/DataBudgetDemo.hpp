#pragma once
// The data budgets shown in demo mode and on the screenshots: a Linux desktop's programs part way
// through the month, some over, some near and some without a budget. Kept in memory only.

#include "corvane/app/traffic/DataBudget.hpp"

namespace corvane {

DataBudgetState demoDataBudgetState(Date now, const BudgetCalendar& calendar);

}  // namespace corvane
