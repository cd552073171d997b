#include "corvane/app/throttle/ThrottleCenter.hpp"

#include <algorithm>
#include <utility>

#include "corvane/shared/records/IPAddress.hpp"

namespace corvane {

std::string ThrottleCenter::programKey(const AppIdentity& app) {
  if (app.signingIdentifier && !app.signingIdentifier->empty()) return *app.signingIdentifier;
  return app.path;
}

ThrottleCenter::ThrottleCenter(ClockPtr clock, QObject* parent) : QObject(parent), clock_(std::move(clock)) {}

void ThrottleCenter::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  Q_EMIT activeChanged();
}

void ThrottleCenter::setRules(std::vector<Rule> rules) {
  if (rules == rules_) return;
  rules_ = std::move(rules);
  Q_EMIT rulesChanged();
}

void ThrottleCenter::observeFlow(const FlowEvent& flow) {
  if (!active_ || flow.direction != FlowDirection::outbound) return;
  const std::string key = programKey(flow.app);
  if (key.empty()) return;
  const bool limited = std::any_of(rules_.begin(), rules_.end(), [&](const Rule& rule) { return rule.appKey == key; });
  if (!limited) return;

  // Both spellings of an IPv4 address are one endpoint to the shaper.
  const Endpoint endpoint{IPAddress::canonicalText(flow.remote.address).value_or(flow.remote.address),
                          flow.remote.port};
  std::map<Endpoint, Date>& seen = endpoints_[key];
  const bool isNew = !seen.contains(endpoint);
  seen[endpoint] = clock_->now();
  if (!isNew) return;

  if (seen.size() > endpointLimit) {
    std::vector<std::pair<Endpoint, Date>> newestFirst(seen.begin(), seen.end());
    // The endpoint just seen stays whatever the other dates are: the plan is about to carry it.
    std::sort(newestFirst.begin(), newestFirst.end(), [&](const auto& a, const auto& b) {
      if ((a.first == endpoint) != (b.first == endpoint)) return a.first == endpoint;
      return a.second > b.second;
    });
    newestFirst.resize(endpointsKeptWhenTrimmed);
    seen = std::map<Endpoint, Date>(newestFirst.begin(), newestFirst.end());
  }
  ++planRevision_;
  Q_EMIT planChanged();
}

}  // namespace corvane
