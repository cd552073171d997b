#include "corvane/app/updates/UpdateLockRecord.hpp"

#include <algorithm>

namespace corvane {

json::Result<UpdateLockRecord> UpdateLockRecord::fromJson(const json::Value& value) {
  return json::decode([&] {
    const json::Reader reader(value, "updateLock");
    UpdateLockRecord record;
    record.until = reader.date("until", json::DateForm::referenceSeconds);
    record.restartPending = reader.boolean("restartPending");
    return record;
  });
}

json::Value UpdateLockRecord::toJson() const {
  json::Value value = json::Value::object();
  value["until"] = json::date(until, json::DateForm::referenceSeconds);
  value["restartPending"] = restartPending;
  return value;
}

UpdateLockDecision UpdateLockPolicy::decide(std::optional<Date> lockDate, Date now,
                                            const std::optional<std::string>& runningVersion,
                                            const std::string& buildVersion, std::optional<UnitActivation> activation,
                                            bool restartPending) {
  using enum UpdateLockDecision::Kind;
  if (!lockDate) return UpdateLockDecision::of(none);
  if (*lockDate <= now) return UpdateLockDecision::of(lift);
  // Plain equality: the new filter runs exactly when it reports the build we carry.
  if (runningVersion && !runningVersion->empty() && *runningVersion == buildVersion) {
    return UpdateLockDecision::of(lift);
  }
  if (!activation) return UpdateLockDecision::of(restartPending ? keep : lift);
  switch (*activation) {
    case UnitActivation::afterReboot:
      if (restartPending) return UpdateLockDecision::of(keep);
      // Never shortened: the later of the filter's date and the least time a restart needs.
      return UpdateLockDecision::extendUntil(std::max(*lockDate, now + restartLockSeconds));
    case UnitActivation::pending:
    case UnitActivation::completed: return UpdateLockDecision::of(keep);
    case UnitActivation::needsApproval:
    case UnitActivation::failed: return UpdateLockDecision::of(lift);
  }
  return UpdateLockDecision::of(lift);
}

std::string text(UpdateLockDecision::Kind kind) {
  switch (kind) {
    case UpdateLockDecision::Kind::extend: return "extend";
    case UpdateLockDecision::Kind::none: return "none";
    case UpdateLockDecision::Kind::keep: return "keep";
    case UpdateLockDecision::Kind::lift: return "lift";
  }
  return "none";
}

}  // namespace corvane
