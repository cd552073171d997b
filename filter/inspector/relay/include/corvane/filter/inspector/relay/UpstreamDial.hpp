#pragma once
// How every relay reaches the real server: one connection, announced in the proxied-flow registry
// (so the content filter judges it as the program's) from before it exists until it is ready or
// has failed, tried at each address in turn while it fails before any TLS, and reported once:
// ready, failed, or timed out. The raw relay, the connection relay and the rule relay each dial
// through it; every step runs on the relay's queue.

#include <asio/any_io_executor.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/filter/inspector/relay/ProxiedFlowRegistry.hpp"
#include "corvane/filter/inspector/tls/PinningTracker.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/NetworkConnection.hpp"
#include "corvane/platform/Scheduler.hpp"

namespace corvane {

// What a relay uses of the Inspector service to reach the real server: the proxied-flow registry.
// Each kind of relay adds the connections it may make (RawRelayServices, RuleRelayServices).
class RelayUpstreams {
 public:
  virtual ~RelayUpstreams() = default;
  // Announces an upstream connection to the content filter, under the Inspector service's lock.
  virtual void registerUpstream(ProxiedFlowRegistry::Entry entry) = 0;
  virtual void unregister(const Uuid& id) = 0;
};

class UpstreamDial final : public std::enable_shared_from_this<UpstreamDial> {
 public:
  // A connection to one address, marked as the program's and not yet started; none: the dial fails.
  using Connect = std::function<NetworkConnectionPtr(const std::string& address)>;
  // The ready connection, or why there is none. An unreachable failure without the connection's
  // own words has an empty description.
  struct Outcome {
    NetworkConnectionPtr ready;
    UpstreamFailure failure;
  };
  using Done = std::function<void(Outcome)>;

  struct Target {
    // Tried in turn, at least one.
    std::vector<std::string> addresses;
    Connect connect;
    // The registry entries that name the program for the addresses, all under `entryID`.
    Uuid entryID;
    std::vector<ProxiedFlowRegistry::Entry> entries;
    std::chrono::nanoseconds timeout = std::chrono::seconds(20);
  };

  UpstreamDial(asio::any_io_executor queue, SchedulerPtr timers, ClockPtr clock,
               std::shared_ptr<RelayUpstreams> upstreams);
  UpstreamDial(const UpstreamDial&) = delete;
  UpstreamDial& operator=(const UpstreamDial&) = delete;

  // Registers the entries and starts the first connection; false, with nothing registered and
  // nothing to report, when `connect` makes none. `done` runs once at most, on the queue.
  bool start(Target target, Done done);
  // The connection being dialled, or the ready one.
  const NetworkConnectionPtr& connection() const { return connection_; }
  bool ready() const { return ready_; }
  // Stops the dial without a report and cancels its connection (the ready one too).
  void cancel();

 private:
  void watch(const NetworkConnectionPtr& connection);
  void stateChanged(NetworkConnectionState state, const std::optional<NetworkError>& error);
  void tryNext(std::string failure);
  void report(Outcome outcome);
  void release();

  asio::any_io_executor queue_;
  SchedulerPtr timers_;
  ClockPtr clock_;
  std::shared_ptr<RelayUpstreams> upstreams_;
  Target target_;
  std::size_t next_ = 1;
  Done done_;
  NetworkConnectionPtr connection_;
  std::optional<Scheduler::TimerId> timer_;
  bool registered_ = false;
  bool reported_ = false;
  bool ready_ = false;
};

using UpstreamDialPtr = std::shared_ptr<UpstreamDial>;

}  // namespace corvane
