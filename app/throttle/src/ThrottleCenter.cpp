#include "corvane/app/throttle/ThrottleCenter.hpp"

#include <QTimer>
#include <algorithm>
#include <utility>

#include "corvane/shared/records/IPAddress.hpp"

namespace corvane {

std::string ThrottleCenter::programKey(const AppIdentity& app) {
  if (app.signingIdentifier && !app.signingIdentifier->empty()) return *app.signingIdentifier;
  return app.path;
}

ThrottleCenter::Setup ThrottleCenter::installedSetup(bool isDemo, ClockPtr clock, SchedulerPtr mainThread,
                                                     PrivilegedCommandPtr privileged) {
  Setup setup;
  setup.clock = clock;
  setup.mainThread = std::move(mainThread);
  if (isDemo) {
    setup.helper.isDemo = true;
  } else {
    setup.store = ThrottleConfigStore(std::move(clock));
    setup.helper = ThrottleHelperClient::installedSetup(std::move(privileged));
  }
  return setup;
}

ThrottlePlan ThrottleCenter::planFor(const ThrottleConfig& config, const std::optional<std::string>& interface,
                                     const EndpointTable& endpoints) {
  ThrottlePlan plan;
  plan.interface = interface;
  for (const AppThrottleRule& rule : config.activeRules()) {
    const auto seen = endpoints.find(rule.appKey);
    if (seen == endpoints.end() || seen->second.empty()) continue;
    ThrottleTarget target;
    target.bitsPerSecond = std::min(rule.rate.bitsPerSecond, ThrottleRate::maximumBitsPerSecond);
    // The table's keys are distinct already, so no endpoint is sent twice.
    for (const auto& [endpoint, date] : seen->second) target.endpoints.push_back({endpoint.address, endpoint.port});
    plan.targets.push_back(std::move(target));
  }
  if (config.cap.inForce())
    plan.capBitsPerSecond = std::min(config.cap.rate.bitsPerSecond, ThrottleRate::maximumBitsPerSecond);
  return plan;
}

bool ThrottleCenter::expire(EndpointTable& table, Date now) {
  const double cutOff = now.sinceReference - static_cast<double>(endpointLifetime.count());
  bool removed = false;
  for (auto program = table.begin(); program != table.end();) {
    removed |=
        std::erase_if(program->second, [&](const auto& entry) { return entry.second.sinceReference < cutOff; }) > 0;
    program = program->second.empty() ? table.erase(program) : std::next(program);
  }
  return removed;
}

ThrottleCenter::ThrottleCenter(Setup setup, QObject* parent)
    : QObject(parent),
      clock_(std::move(setup.clock)),
      mainThread_(std::move(setup.mainThread)),
      store_(std::move(setup.store)),
      helper_(new ThrottleHelperClient(std::move(setup.helper), this)),
      self_(std::make_shared<QPointer<ThrottleCenter>>(this)) {
  if (store_) config_ = store_->load();
  helper_->refresh();
}

ThrottleCenter::~ThrottleCenter() { *self_ = nullptr; }

void ThrottleCenter::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  Q_EMIT activeChanged();
  if (active_) {
    push();  // reads the helper's state first
    return;
  }
  // Switched off: the helper stops shaping; a failure is kept for the detail, an ok reply leaves
  // the message as it was.
  if (helper_->isDemo() || helper_->state().kind != ThrottleHelperClient::State::Kind::enabled) {
    fetchStatus();
    return;
  }
  helper_->clear([self = self_](ThrottleHelperReply reply) {
    ThrottleCenter* center = self->data();
    if (!center) return;
    if (!reply.ok) center->setMessage(reply.message);
    center->fetchStatus();
  });
}

void ThrottleCenter::setStatus(std::optional<ThrottleHelperStatus> status) {
  if (status == status_) return;
  status_ = std::move(status);
  Q_EMIT statusChanged();
}

void ThrottleCenter::setMessage(std::optional<std::string> message) {
  if (message == message_) return;
  message_ = std::move(message);
  Q_EMIT messageChanged();
}

void ThrottleCenter::fetchStatus() {
  helper_->fetchStatus([self = self_](std::optional<ThrottleHelperStatus> status) {
    if (ThrottleCenter* center = self->data()) center->setStatus(std::move(status));
  });
}

void ThrottleCenter::observeFlow(const FlowEvent& flow) {
  if (!active_ || flow.direction != FlowDirection::outbound) return;
  const std::string key = programKey(flow.app);
  if (key.empty()) return;
  const std::vector<AppThrottleRule>& apps = config_.apps;
  const bool limited = std::any_of(apps.begin(), apps.end(),
                                   [&](const AppThrottleRule& rule) { return rule.appKey == key && rule.inForce(); });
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
  schedulePush();
}

void ThrottleCenter::schedulePush() {
  if (pushPending_) return;  // the waiting push carries this endpoint too
  pushPending_ = true;
  auto wake = [self = self_] {
    if (ThrottleCenter* center = self->data()) center->pushAfterDelay();
  };
  if (mainThread_) {
    mainThread_->scheduleAfter(pushDelay, std::move(wake));
  } else {
    QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(pushDelay), this, std::move(wake));
  }
}

void ThrottleCenter::pushAfterDelay() {
  pushPending_ = false;
  expire(endpoints_, clock_->now());
  push();
}

void ThrottleCenter::push() {
  if (!active_ || helper_->isDemo()) return;
  const auto send = [self = self_] {
    ThrottleCenter* center = self->data();
    if (!center || !center->active_) return;
    center->helper_->apply(planFor(center->config_, std::nullopt, center->endpoints_),
                           [self](ThrottleHelperReply reply) {
                             ThrottleCenter* center = self->data();
                             if (!center) return;
                             center->setMessage(reply.ok ? std::nullopt : reply.message);
                             center->fetchStatus();
                           });
  };
  // Enabled at the last reading: the plan goes at once (the call reads the unit again before it
  // sends). Otherwise it goes once a reading, made on a worker, says enabled.
  if (helper_->state().kind == ThrottleHelperClient::State::Kind::enabled) {
    send();
    return;
  }
  helper_->readState([self = self_, send] {
    ThrottleCenter* center = self->data();
    if (center && center->helper_->state().kind == ThrottleHelperClient::State::Kind::enabled) send();
  });
}

void ThrottleCenter::edit(ThrottleConfig config, bool pushAfter) {
  if (config != config_) {
    config_ = std::move(config);
    Q_EMIT configChanged();
  }
  // A failed save is not the user's to act on; the configuration in memory stays as edited.
  if (store_) (void)store_->save(config_);
  if (pushAfter) push();
}

void ThrottleCenter::setCapEnabled(bool enabled) {
  ThrottleConfig config = config_;
  config.cap.enabled = enabled;
  edit(std::move(config), true);
}

void ThrottleCenter::setCapRate(std::int64_t bitsPerSecond) {
  ThrottleConfig config = config_;
  config.cap.rate = ThrottleRate(bitsPerSecond);
  edit(std::move(config), true);
}

void ThrottleCenter::setPreferredUnit(RateUnit unit) {
  ThrottleConfig config = config_;
  config.preferredUnit = unit;
  edit(std::move(config), false);
}

void ThrottleCenter::setLimit(const std::string& appKey, const std::string& label, std::int64_t bitsPerSecond) {
  ThrottleConfig config = config_;
  const auto rule = std::find_if(config.apps.begin(), config.apps.end(),
                                 [&](const AppThrottleRule& r) { return r.appKey == appKey; });
  if (rule != config.apps.end()) {
    rule->rate = ThrottleRate(bitsPerSecond);
    rule->label = label;
    rule->enabled = true;
  } else {
    config.apps.push_back({Uuid::random(), appKey, label, ThrottleRate(bitsPerSecond), true});
  }
  edit(std::move(config), true);
}

void ThrottleCenter::setLimitEnabled(const std::string& appKey, bool enabled) {
  ThrottleConfig config = config_;
  const auto rule = std::find_if(config.apps.begin(), config.apps.end(),
                                 [&](const AppThrottleRule& r) { return r.appKey == appKey; });
  if (rule == config.apps.end()) return;
  rule->enabled = enabled;
  edit(std::move(config), true);
}

void ThrottleCenter::removeLimit(const std::string& appKey) {
  ThrottleConfig config = config_;
  std::erase_if(config.apps, [&](const AppThrottleRule& r) { return r.appKey == appKey; });
  endpoints_.erase(appKey);
  edit(std::move(config), true);
}

}  // namespace corvane
