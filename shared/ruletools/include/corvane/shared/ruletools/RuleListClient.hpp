#pragma once
// What the rule tools need of the application's rules client: the user's rule list, the few filter
// settings they read, and the one way to change the list. The application's rules client implements
// it; tests use a fake.

#include <optional>
#include <vector>

#include "corvane/shared/evaluation/TieredRuleEngine.hpp"
#include "corvane/shared/rules/Rule.hpp"

namespace corvane {

// The filter settings the rule tools read.
struct RuleToolSettings {
  Verdict defaultVerdict = Verdict::ask;
  bool networkLock = false;
  bool travelMode = false;
  bool preferExactHost = true;
  std::optional<Date> updateLockUntil;

  RuleEngineSettings engineSettings() const { return {defaultVerdict, networkLock, travelMode, preferExactHost}; }
  // Network Lock or Travel Mode on, or an update lock that holds past `now`.
  bool isNetworkRestricted(Date now) const {
    return networkLock || travelMode || (updateLockUntil && *updateLockUntil > now);
  }

  bool operator==(const RuleToolSettings&) const = default;
};

class RuleListClient {
 public:
  virtual ~RuleListClient() = default;

  // The user's rules in list order; never the organisation's.
  virtual std::vector<Rule> rules() const = 0;
  virtual RuleToolSettings settings() const = 0;
  // Takes the whole new list: stores it at once and sends it to the filter without waiting; reports
  // no failure to the caller.
  virtual void setRules(std::vector<Rule> rules) = 0;
};

}  // namespace corvane
