#pragma once
// The machine's clocks, and when and which boot this is, as the running kernel tells.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Date.hpp"

namespace corvane {

// The machine's clocks: CLOCK_REALTIME, CLOCK_MONOTONIC and CLOCK_BOOTTIME.
class SystemClock final : public Clock {
 public:
  Date now() const override;
  std::chrono::nanoseconds monotonic() const override;
  std::chrono::nanoseconds continuous() const override;
};

// Reads both from the running kernel; an item that cannot be read is left empty.
BootTime bootTime();

// The boot moment from the text of /proc/stat, if it holds a valid "btime" line.
std::optional<Date> bootTimeFromProcStat(std::string_view procStat);
// The boot id from the text of boot_id (a UUID and a line end), in lower case.
std::optional<std::string> bootIdFromText(std::string_view text);

}  // namespace corvane
