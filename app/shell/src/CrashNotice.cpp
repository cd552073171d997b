#include "corvane/app/shell/CrashNotice.hpp"

#include <vector>

namespace corvane {

std::optional<CrashNotice> CrashNotice::decide(std::optional<Date> appCrashedAt,
                                               const std::optional<CrashWatchStatus>& status,
                                               std::optional<Date> seenThrough) {
  std::vector<WatchdogIncident> fresh;
  if (status) {
    for (const WatchdogIncident& incident : status->incidents) {
      if (!seenThrough || incident.date > *seenThrough) fresh.push_back(incident);
    }
  }
  std::optional<Date> through = appCrashedAt;
  for (const WatchdogIncident& incident : fresh) {
    if (!through || incident.date > *through) through = incident.date;
  }
  if (!through) return std::nullopt;

  CrashNotice notice{{}, *through};
  if (status && status->safeMode) {
    notice.kind = {Kind::Case::safeMode, false};
  } else if (!fresh.empty()) {
    notice.kind = {Kind::Case::filterCrashed, false};
    // The watchdog appends, so the last incident is the newest.
    for (auto it = fresh.rbegin(); it != fresh.rend(); ++it) {
      if (it->kind != WatchdogIncident::Kind::filterCrashed) {
        notice.kind = Kind::appStopped(it->locked);
        break;
      }
    }
  } else {
    notice.kind = {Kind::Case::appCrashed, false};
  }
  return notice;
}

std::string CrashNotice::message() const {
  std::string body;
  switch (kind.kind) {
    case Kind::Case::appCrashed:
      body = "Corvane did not quit cleanly last time. Everything is running again. A report helps us fix the cause.";
      break;
    case Kind::Case::filterCrashed:
      body =
          "The system restarted the filter and it is protecting this computer again. A report helps us fix the cause.";
      break;
    case Kind::Case::safeMode:
      body = std::string("Corvane stopped ") + "3" + " or more times in " + "30" +
             " minutes. Nothing was let through because of it: apps Corvane would ask about stay blocked while it "
             "is away, and if you chose to block everything, that block holds until Corvane runs again. To get "
             "back online, open Corvane again. If it will not start, turn protection off as described below. "
             "Please send a report.";
      break;
    case Kind::Case::appStopped:
      body = std::string("The filter noticed that Corvane stopped responding. ") +
             (kind.locked ? "Everything without an allow rule was blocked until Corvane came back, as set in "
                            "Settings. It is back to normal now."
                          : "Apps Corvane would have asked about were blocked while it was away. Everything else "
                            "followed your rules.") +
             " A report helps us fix the cause.";
      break;
  }
  return body + "\n\n" + closingSentence;
}

}  // namespace corvane
