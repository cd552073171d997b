#pragma once
// The one lifecycle of a relay of a program's flow: open the program's side, dial the real server,
// relay between them, and end once, closing everything opened and reporting the end. What sits in
// between is the relay's: the raw relay copies (and taps) the bytes; the connection relay sniffs,
// decides, ends TLS and conducts HTTP, or hands the connection to the rule relay. Those parts are
// the relay's stages, which the lifecycle calls at their points; every step runs on the queue.
// The rule relay rides its owner's pipe instead of a flow of its own: its lifecycle has no flow
// to open or close, and its owner starts it.

#include <asio/any_io_executor.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "corvane/filter/inspector/relay/InspectedConnection.hpp"
#include "corvane/filter/inspector/relay/UpstreamDial.hpp"
#include "corvane/filter/inspector/transport/FlowPipe.hpp"
#include "corvane/filter/inspector/transport/Pump.hpp"
#include "corvane/platform/AppProxyTCPFlow.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/shared/records/FlowEvent.hpp"

namespace corvane {

// What a relay plugs into its lifecycle.
class RelayStages {
 public:
  virtual ~RelayStages() = default;
  // The program's flow is open: the relay goes on (sniffs, dials).
  virtual void opened() = 0;
  // The relay ends: `record` with its final state (`failure`, none: completed), else silently.
  virtual void report(const std::optional<std::string>& failure, bool record) = 0;
  // Stops what the stage started beyond the flow and the upstream (pumps, TLS, the rule relay).
  virtual void close() = 0;
  // The debug line of the end, with what went each way.
  virtual std::string doneLine() const = 0;
};

// Both directions of one relayed leg, each a pump with its tap: from the program's side to the
// server's (up) and back (down). `ended` hears each pump's end.
class PumpPair {
 public:
  using Ended = std::function<void(Pump& pump, std::optional<NetworkError> error)>;

  // Without `withUp` only the down pump is made (the program's side has already ended).
  void start(RelayPipePtr program, RelayPipePtr server, Pump::Tap up, Pump::Tap down, Ended ended, bool withUp = true);
  void stop();
  bool empty() const { return pumps_.empty(); }
  bool allDone() const;
  std::uint64_t upBytes() const { return up_ ? up_->bytes() : 0; }
  std::uint64_t downBytes() const { return down_ ? down_->bytes() : 0; }
  std::size_t size() const { return pumps_.size(); }

 private:
  PumpPtr up_;
  PumpPtr down_;
  std::vector<PumpPtr> pumps_;
};

class RelayLifecycle {
 public:
  struct Parts {
    // None for a relay on its owner's pipe.
    AppProxyTCPFlowPtr flow;
    FlowEvent event;
    std::function<void(const Uuid&)> onFinish;
    asio::any_io_executor queue;
    SchedulerPtr timers;
    ClockPtr clock;
    std::shared_ptr<RelayUpstreams> upstreams;
  };

  explicit RelayLifecycle(Parts parts);
  RelayLifecycle(const RelayLifecycle&) = delete;
  RelayLifecycle& operator=(const RelayLifecycle&) = delete;

  // The relay, once it is owned; the lifecycle never keeps it alive.
  void bind(std::weak_ptr<RelayStages> stages) { stages_ = std::move(stages); }

  const Uuid& id() const { return id_; }
  const FlowEvent& event() const { return event_; }
  const asio::any_io_executor& queue() const { return queue_; }
  const SchedulerPtr& timers() const { return timers_; }
  const ClockPtr& clock() const { return clock_; }
  const AppProxyTCPFlowPtr& flow() const { return flow_; }
  const std::shared_ptr<FlowPipe>& appPipe() const { return appPipe_; }
  InspectedConnection& info() { return info_; }
  const InspectedConnection& info() const { return info_; }
  bool finished() const { return finished_; }

  // Opens the program's flow on the queue; the stages' opened() follows, or a silent end. Only
  // for a relay with a flow.
  void start();
  // `action` after `delay` on the queue, unless the relay has ended by then; a timer that has
  // run is forgotten, so a long relay's paced writes hold none.
  void schedule(std::chrono::nanoseconds delay, std::function<void()> action);
  // Dials the program's server (its address, else its name) through `connect`, announced under
  // the relay's id; `done` runs once on the queue. Ends the relay with the failure when there is
  // no address or no connection, and says false.
  bool dial(std::function<NetworkConnectionPtr(const std::string& host)> connect, std::chrono::nanoseconds timeout,
            UpstreamDial::Done done);
  // The upstream connection once dialled (none before).
  const NetworkConnectionPtr& upstream() const { return upstream_; }
  void setUpstream(NetworkConnectionPtr connection) { upstream_ = std::move(connection); }
  // Ends once: the stages report and close, then the timers, the registry entry, the program's
  // flow and the upstream go, and the proxy hears of the end.
  void finish(std::optional<std::string> failure, bool record);

 private:
  const Uuid id_;
  AppProxyTCPFlowPtr flow_;
  FlowEvent event_;
  std::function<void(const Uuid&)> onFinish_;
  asio::any_io_executor queue_;
  SchedulerPtr timers_;
  ClockPtr clock_;
  std::shared_ptr<RelayUpstreams> upstreams_;
  std::weak_ptr<RelayStages> stages_;
  Logger log_{"quillot.corvane.filter", "relay"};
  std::shared_ptr<FlowPipe> appPipe_;
  InspectedConnection info_;
  UpstreamDialPtr dial_;
  NetworkConnectionPtr upstream_;
  std::unordered_map<std::uint64_t, Scheduler::TimerId> timerIds_;
  std::uint64_t nextTimer_ = 0;
  bool finished_ = false;
};

}  // namespace corvane
