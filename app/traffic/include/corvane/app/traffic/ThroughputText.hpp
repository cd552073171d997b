#pragma once
// Byte rates as the traffic views write them, in decimal units with the C locale's
// point. Rates add "/s" at the caller.

#include <string>

// Amounts (formatByteCount) are the data budgets' texts, shared with the rates.
#include "corvane/app/traffic/DataBudget.hpp"

namespace corvane {

// "0 B" .. "999 B", "1 KB" .. "999 KB" (whole), "1.0 MB", "2.50 GB": the range is chosen before
// rounding, so 999.6 reads "1000 B". Negative and NaN count as 0.
std::string throughputRateText(double bytesPerSecond);

}  // namespace corvane
