#pragma once
// The transparent proxy on Linux: the redirect table sends the watched ports' TCP connections of
// the intercepted uid's sockets to two listeners of this host (one per family), each accepted
// connection is named by its original destination, its program and its socket's uid (the
// socket's addresses through sock_diag and /proc, as the filter host does, unless the filter host
// already named it while judging the connection), and handed to the
// delegate. What the delegate declines is relayed here, unrecorded,
// to the original destination over a marked socket.
//
// The listeners are on the loopback only (the redirect of locally made connections delivers
// there), and a connection whose original destination is one of this host's own listeners was
// never redirected: it is closed at once, never carried back to the listener. Open connections
// are capped in total and per uid (RelayAdmission); one beyond a cap is closed at once.
//
// The listeners, the owner look-ups' answers and the hand-over to the delegate run on the host's
// executor; an accepted connection's socket lives on the relay queue it was accepted for (see
// setRelayQueues), where its flow's completions, and a declined flow's carrying, then run.

#include <asio/any_io_executor.hpp>
#include <asio/ip/tcp.hpp>
#include <functional>
#include <memory>

#include "corvane/platform/Clock.hpp"
#include "corvane/platform/ProxyHost.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/FlowStageTimes.hpp"
#include "corvane/platform/netfilter/ProxyRedirectTable.hpp"
#include "corvane/platform/netfilter/RedirectedFlowOwners.hpp"
#include "corvane/platform/netfilter/RelayAdmission.hpp"
#include "corvane/platform/netfilter/SocketOwnerLookup.hpp"

namespace corvane {

class NetfilterProxyHost final : public ProxyHost, public std::enable_shared_from_this<NetfilterProxyHost> {
 public:
  // Everything runs on `executor` (the filter's event loop). `owners` names the programs.
  // `caps` bound the connections open at once (by default sized from the descriptor limit).
  // `clock` spaces the log lines of refusals; std::invalid_argument without one.
  // `redirected`: the owners the filter host found while it judged the connections, taken first,
  // so a connection's socket is looked up once; `owners` only names what it does not hold.
  NetfilterProxyHost(asio::any_io_executor executor, ProxyRedirectTable table, SocketOwnerSourcePtr owners,
                     ClockPtr clock, std::optional<RelayCaps> caps = std::nullopt,
                     RedirectedFlowOwnersPtr redirected = nullptr);
  ~NetfilterProxyHost() override;

  std::expected<void, std::string> start(ProxyHostDelegate& delegate) override;
  void setTunnelNetworkSettings(ProxyNetworkSettings settings,
                                std::function<void(std::optional<std::string>)> completion) override;
  void stop() override;
  std::uint32_t upstreamMark() const override { return table_.settings().upstreamMark; }

  // Where the owner look-up of each connection is timed (benchmarks); before start().
  void setStageTimes(FlowStageTimesPtr times) { stageTimes_ = std::move(times); }
  // The serial queue each accepted connection is to live on, asked once per connection (the
  // relay loops, in turn); before start(). Without it every connection lives on the host's executor.
  void setRelayQueues(std::function<asio::any_io_executor()> next) { relayQueues_ = std::move(next); }

  // The listeners' ports while running; for tests and diagnostics.
  ProxyRedirectTable::ListenerPorts listenerPorts() const { return ports_; }
  // The count of open connections; for tests and diagnostics.
  const RelayAdmission& admission() const { return *admission_; }

 private:
  void accept(asio::ip::tcp::acceptor& acceptor);
  void take(asio::ip::tcp::socket socket);
  // The accepted socket moved onto the relay queue it is to live on.
  asio::ip::tcp::socket onRelayQueue(asio::ip::tcp::socket socket);
  // Tells the filter host's record which connections the redirect takes now.
  void watchRedirected(const ProxyNetworkSettings& settings);
  // Whether `original` is where this host itself listens: a connection that was never redirected.
  bool toOwnListener(const asio::ip::tcp::socket& socket, const ProxyEndpoint& original) const;
  void hand(asio::ip::tcp::socket socket, const ProxyEndpoint& original, std::optional<pid_t> pid,
            std::optional<std::uint32_t> uid);

  asio::any_io_executor executor_;
  ProxyRedirectTable table_;
  SocketOwnerSourcePtr owners_;
  RedirectedFlowOwnersPtr redirected_;
  FlowStageTimesPtr stageTimes_;
  ClockPtr clock_;
  std::function<asio::any_io_executor()> relayQueues_;
  // Where owners that sock_diag does not name at once are looked for, off the event loop.
  SchedulerPtr lookups_;
  ProxyHostDelegate* delegate_ = nullptr;
  std::unique_ptr<asio::ip::tcp::acceptor> acceptor4_;
  std::unique_ptr<asio::ip::tcp::acceptor> acceptor6_;
  ProxyRedirectTable::ListenerPorts ports_;
  ProxyNetworkSettings settings_;
  RelayAdmissionPtr admission_;
};

}  // namespace corvane
