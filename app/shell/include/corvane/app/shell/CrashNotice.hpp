#pragma once
// Which crash notice the owner gets for what the filter's watchdog and the application's own run
// marker have seen, and what it says. Pure values; any thread.

#include <optional>
#include <string>

#include "corvane/platform/Date.hpp"
#include "corvane/shared/records/CrashWatch.hpp"

namespace corvane {

struct CrashNotice {
  struct Kind {
    enum class Case { appStopped, appCrashed, filterCrashed, safeMode };
    Case kind = Case::appCrashed;
    // appStopped only: the network was blocked while the application was away.
    bool locked = false;

    static Kind appStopped(bool locked) { return {Case::appStopped, locked}; }
    bool operator==(const Kind&) const = default;
  };

  Kind kind;
  // The newest crash or incident time the notice covers.
  Date through;

  bool operator==(const CrashNotice&) const = default;

  static constexpr const char* closingSentence =
      "If the network ever seems stuck, turn protection off in Corvane, or run sudo "
      "/usr/libexec/corvane/corvane-filter-switch off in a terminal.";

  // None when nothing is newer than `seenThrough` (incidents) and no application crash is set.
  static std::optional<CrashNotice> decide(std::optional<Date> appCrashedAt,
                                           const std::optional<CrashWatchStatus>& status,
                                           std::optional<Date> seenThrough);

  // The body: the kind's part, a blank line, the closing sentence.
  std::string message() const;
};

}  // namespace corvane
