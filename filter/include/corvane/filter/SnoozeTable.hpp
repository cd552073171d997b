#pragma once
// Questions whose prompt timed out unanswered, each with the instant its snooze ends; while a
// key is snoozed its flows are denied without asking. App-away snoozes are the ones set while
// only corvanectl could have answered; they end early when the application registers.
//
// Not synchronised and never stored: the owner (FlowGate) holds its lock around every call and
// passes the current time.

#include <cstddef>
#include <string>
#include <unordered_set>
#include <variant>

#include "corvane/platform/Date.hpp"
#include "corvane/shared/records/ExpiringTable.hpp"

namespace corvane {

class SnoozeTable {
 public:
  // Snoozes `key` until `until`, replacing an earlier end; drops the snoozes expired at `now`
  // first.
  void set(const std::string& key, Date until, bool appAway, Date now);

  // Whether `key`'s snooze ends strictly after `now`.
  bool isSnoozed(const std::string& key, Date now) const;

  // Lifts every snooze set with the app-away flag; the others stay.
  void clearAppAway();

  // Lifts one key's snooze, app-away or not.
  void lift(const std::string& key);

  // Drops the snoozes whose end is at or before `now`.
  void pruneExpired(Date now);

  // Keys held, expired ones included until pruned.
  std::size_t count() const { return entries_.count(); }
  bool isEmpty() const { return entries_.isEmpty(); }
  bool isAppAway(const std::string& key) const { return appAwayKeys_.contains(key); }
  std::size_t appAwayCount() const { return appAwayKeys_.size(); }

 private:
  // Keeps only the app-away keys still snoozed, once there are more of them than snoozes.
  void trimAppAway();

  ExpiringTable<std::string, std::monostate> entries_;
  std::unordered_set<std::string> appAwayKeys_;
};

}  // namespace corvane
