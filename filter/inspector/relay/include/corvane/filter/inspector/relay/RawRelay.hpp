#pragma once
// The relay of one flow to a raw port: opens the program's flow, connects to the real server,
// copies both directions with two pumps and records the conversation as a tcp session with its
// raw capture. It ends once: when both directions have ended, on a pipe error, when the upstream
// connection fails or is not ready in 20 seconds, or when the proxy stops.

#include <asio/any_io_executor.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/filter/inspector/relay/InspectedConnection.hpp"
#include "corvane/filter/inspector/relay/ProxiedFlowRegistry.hpp"
#include "corvane/filter/inspector/relay/RawTap.hpp"
#include "corvane/filter/inspector/relay/RelayLifecycle.hpp"
#include "corvane/filter/inspector/relay/UpstreamDial.hpp"
#include "corvane/filter/inspector/transport/FlowPipe.hpp"
#include "corvane/filter/inspector/transport/Pump.hpp"
#include "corvane/platform/AppProxyTCPFlow.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/NetworkConnection.hpp"
#include "corvane/shared/records/FlowEvent.hpp"

namespace corvane {

// What a raw relay uses of the Inspector service and the platform, beyond the registry.
class RawRelayServices : public RelayUpstreams {
 public:
  // Upserts a session into the session log, under the service's lock.
  virtual void record(const InspectorSession& session) = 0;
  // A plain TCP connection to the server on the relay's `queue`, marked as the program's and not
  // yet started.
  virtual NetworkConnectionPtr connection(const asio::any_io_executor& queue, const std::string& host,
                                          std::uint16_t port) = 0;
};

class RawRelay final : public RelayStages, public std::enable_shared_from_this<RawRelay> {
 public:
  static constexpr std::chrono::seconds connectTimeout{20};

  // `queue` runs every step of the relay (the flow's and the connection's completions too);
  // `timers` runs on the same queue.
  static std::shared_ptr<RawRelay> make(AppProxyTCPFlowPtr flow, FlowEvent event,
                                        std::function<void(const Uuid&)> onFinish, asio::any_io_executor queue,
                                        SchedulerPtr timers, ClockPtr clock,
                                        std::shared_ptr<RawRelayServices> services);

  const Uuid& id() const { return life_.id(); }
  const asio::any_io_executor& queue() const { return life_.queue(); }

  // Opens the program's flow on the queue.
  void start() { life_.start(); }
  // Ends with a complete session; called on the queue when the proxy stops.
  void cancel() { life_.finish(std::nullopt, true); }

 private:
  RawRelay(RelayLifecycle::Parts parts, std::shared_ptr<RawRelayServices> services);

  // The stages: dial once open, copy both ways through the tap once dialled.
  void opened() override;
  void report(const std::optional<std::string>& failure, bool record) override;
  void close() override { pumps_.stop(); }
  std::string doneLine() const override;

  void upstreamDialled(UpstreamDial::Outcome outcome);
  void startPumps();
  void pumpDone(const std::optional<NetworkError>& error);

  std::shared_ptr<RawRelayServices> services_;
  Logger log_{"quillot.corvane.filter", "relay"};
  RelayLifecycle life_;
  RawTapPtr tap_;
  PumpPair pumps_;
  int openPumps_ = 0;
};

using RawRelayPtr = std::shared_ptr<RawRelay>;

}  // namespace corvane
