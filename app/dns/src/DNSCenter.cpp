#include "corvane/app/dns/DNSCenter.hpp"

#include <utility>

#include "corvane/platform/SystemResolverSource.hpp"
#include "corvane/platform/linux/ResolvConfResolverSource.hpp"
#include "corvane/shared/records/IPAddress.hpp"

namespace corvane {

DNSCenter::DNSCenter(std::shared_ptr<SystemResolvers> resolvers, ClockPtr clock, QObject* parent)
    : QObject(parent), resolvers_(std::move(resolvers)), clock_(std::move(clock)) {}

void DNSCenter::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  if (!active_) clearQueryLog();
  Q_EMIT activeChanged();
}

void DNSCenter::setPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  Q_EMIT pausedChanged();
}

void DNSCenter::clearQueryLog() {
  if (queryLog_.empty()) return;
  queryLog_.clear();
  Q_EMIT queryLogChanged();
}

void DNSCenter::add(QueryLogEntry entry) {
  queryLog_.push_front(std::move(entry));
  while (queryLog_.size() > queryLogCapacity) queryLog_.pop_back();
  Q_EMIT queryLogChanged();
}

void DNSCenter::recordActivity(const DNSActivity& activity) {
  if (!active_ || paused_) return;
  add(activity);
}

void DNSCenter::observeFlow(const FlowEvent& flow) {
  if (!active_ || paused_) return;
  if (flow.direction != FlowDirection::outbound) return;
  if (flow.remote.port != dnsPort && flow.remote.port != dnsOverTLSPort) return;
  // The system's responder forwards every program's lookups; its own traffic is the system path.
  if (flow.app.path == systemDNSResponderPath().string()) return;
  const std::string address = IPAddress::canonicalText(flow.remote.address).value_or(flow.remote.address);
  if (resolvers_->addresses(clock_->now()).contains(address)) return;
  add(Bypass{flow.id, flow.date, flow.app, flow.pid, flow.remote, flow.transport});
}

}  // namespace corvane
