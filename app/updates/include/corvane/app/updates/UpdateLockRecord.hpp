#pragma once
// The application's own copy of the update lock it set or adopted, kept in the user defaults so a
// relaunched application knows a lock of its own is in force, and the rule that decides what to do
// with the filter's lock at each look.

#include <optional>
#include <string>

#include "corvane/app/filtercontrol/SystemUnitState.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/platform/Json.hpp"

namespace corvane {

struct UpdateLockRecord {
  // The end of the lock as the application last set or confirmed it.
  Date until;
  // The lock was stretched because the new filter takes over only at the next restart.
  bool restartPending = false;

  bool operator==(const UpdateLockRecord&) const = default;

  // {"until": seconds since 2001-01-01 as a number, "restartPending": bool}; both keys required,
  // others ignored.
  static json::Result<UpdateLockRecord> fromJson(const json::Value& value);
  json::Value toJson() const;
};

struct UpdateLockDecision {
  enum class Kind { extend, none, keep, lift };
  Kind kind = Kind::none;
  // For extend only: keep the lock at least until then.
  Date until;

  static UpdateLockDecision extendUntil(Date date) { return {Kind::extend, date}; }
  static constexpr UpdateLockDecision of(Kind kind) { return {kind, {}}; }
  // Two extends are equal when their dates are; other kinds by kind alone.
  bool operator==(const UpdateLockDecision& other) const {
    return kind == other.kind && (kind != Kind::extend || until == other.until);
  }
};

struct UpdateLockPolicy {
  // The least a lock lasts once the new filter is known to take over only at restart.
  static constexpr double restartLockSeconds = 1800;

  static UpdateLockDecision decide(std::optional<Date> lockDate, Date now,
                                   const std::optional<std::string>& runningVersion, const std::string& buildVersion,
                                   std::optional<UnitActivation> activation, bool restartPending);
};

std::string text(UpdateLockDecision::Kind kind);

}  // namespace corvane
