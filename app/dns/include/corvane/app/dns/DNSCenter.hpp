#pragma once
// The DNS module's centre, as far as the filter link feeds it: the DNS query log, filled with the
// lookups the filter reports and with outbound flows that carry DNS past the system's resolvers.
// Main thread.

#include <QObject>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <variant>

#include "corvane/platform/Clock.hpp"
#include "corvane/shared/dns/DNSActivity.hpp"
#include "corvane/shared/dns/SystemResolvers.hpp"
#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/records/RemoteEndpoint.hpp"

namespace corvane {

class DNSCenter : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
  Q_PROPERTY(bool paused READ isPaused WRITE setPaused NOTIFY pausedChanged)

 public:
  // Most entries the query log keeps; the oldest go first.
  static constexpr std::size_t queryLogCapacity = 1000;
  // Plain DNS and DNS over TLS.
  static constexpr std::uint16_t dnsPort = 53;
  static constexpr std::uint16_t dnsOverTLSPort = 853;

  // A program that sent DNS to a server that is not one of the system's resolvers.
  struct Bypass {
    Uuid flowId;
    Date date;
    AppIdentity app;
    std::int32_t pid = 0;
    RemoteEndpoint resolver;
    TransportProtocol transport = TransportProtocol::udp;

    bool operator==(const Bypass&) const = default;
  };
  using QueryLogEntry = std::variant<DNSActivity, Bypass>;

  // `resolvers` names the system's resolvers; `clock` tells it when to read them again.
  DNSCenter(std::shared_ptr<SystemResolvers> resolvers, ClockPtr clock, QObject* parent = nullptr);

  bool isActive() const { return active_; }
  // Switching off empties the query log.
  void setActive(bool active);
  bool isPaused() const { return paused_; }
  void setPaused(bool paused);

  // Newest first.
  const std::deque<QueryLogEntry>& queryLog() const { return queryLog_; }
  void clearQueryLog();

  // Adds the lookup to the log while active and not paused.
  void recordActivity(const DNSActivity& activity);
  // While active and not paused: an outbound flow to port 53 or 853 whose remote address is not
  // one of the system's resolvers, from a program other than the system's DNS responder, is
  // logged as a bypass.
  void observeFlow(const FlowEvent& flow);

 Q_SIGNALS:
  void activeChanged();
  void pausedChanged();
  void queryLogChanged();

 private:
  void add(QueryLogEntry entry);

  std::shared_ptr<SystemResolvers> resolvers_;
  ClockPtr clock_;
  bool active_ = false;
  bool paused_ = false;
  std::deque<QueryLogEntry> queryLog_;
};

}  // namespace corvane
