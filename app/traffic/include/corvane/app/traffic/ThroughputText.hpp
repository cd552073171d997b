#pragma once
// Byte amounts and rates as the traffic views write them, in decimal units with the C locale's
// point. Rates add "/s" at the caller.

#include <string>

namespace corvane {

// "0 B" .. "999 B", "1 KB" .. "999 KB" (whole), "1.0 MB", "2.50 GB": the range is chosen before
// rounding, so 999.6 reads "1000 B". Negative and NaN count as 0.
std::string throughputRateText(double bytesPerSecond);

// A byte count: below 1000 whole bytes; then KB, MB, GB with one decimal under 100 and whole
// from 100 up ("12.3 MB", "187 KB").
std::string formatByteCount(double bytes);

}  // namespace corvane
