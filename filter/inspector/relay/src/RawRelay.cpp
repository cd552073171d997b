#include "corvane/filter/inspector/relay/RawRelay.hpp"

#include "corvane/filter/inspector/transport/ConnectionPipe.hpp"

namespace corvane {

std::shared_ptr<RawRelay> RawRelay::make(AppProxyTCPFlowPtr flow, FlowEvent event,
                                         std::function<void(const Uuid&)> onFinish, asio::any_io_executor queue,
                                         SchedulerPtr timers, ClockPtr clock,
                                         std::shared_ptr<RawRelayServices> services) {
  RelayLifecycle::Parts parts{std::move(flow),  std::move(event),  std::move(onFinish),
                              std::move(queue), std::move(timers), std::move(clock),
                              services};
  auto relay = std::shared_ptr<RawRelay>(new RawRelay(std::move(parts), std::move(services)));
  relay->life_.bind(relay);
  return relay;
}

RawRelay::RawRelay(RelayLifecycle::Parts parts, std::shared_ptr<RawRelayServices> services)
    : services_(std::move(services)), life_(std::move(parts)) {
  std::weak_ptr<RawRelayServices> weakServices = services_;
  tap_ = RawTap::make(life_.info(), life_.timers(), life_.clock(), [weakServices](const InspectorSession& session) {
    if (const auto services = weakServices.lock()) services->record(session);
  });
}

void RawRelay::opened() {
  life_.dial([services = services_, queue = life_.queue(), port = life_.event().remote.port](
                 const std::string& host) { return services->connection(queue, host, port); },
             connectTimeout,
             [weak = weak_from_this()](UpstreamDial::Outcome outcome) {
               if (const auto self = weak.lock()) self->upstreamDialled(std::move(outcome));
             });
}

void RawRelay::upstreamDialled(UpstreamDial::Outcome outcome) {
  if (life_.finished()) return;
  if (!outcome.ready) return life_.finish(upstreamFailureText(outcome.failure), true);
  life_.setUpstream(std::move(outcome.ready));
  life_.info().connected = life_.clock()->now();
  startPumps();
}

void RawRelay::startPumps() {
  tap_->markOpen(life_.info());
  const auto server = std::make_shared<ConnectionPipe>(life_.upstream(), life_.queue());
  std::weak_ptr<RawTap> tap = tap_;
  auto recordInto = [tap](FrameDirection direction) {
    return [tap, direction](const RelayPipe::Bytes& chunk) {
      if (const auto held = tap.lock()) held->take(chunk, direction);
    };
  };
  openPumps_ = 2;
  pumps_.start(life_.appPipe(), server, recordInto(FrameDirection::sent), recordInto(FrameDirection::received),
               [weak = weak_from_this()](Pump&, std::optional<NetworkError> error) {
                 if (const auto self = weak.lock()) self->pumpDone(error);
               });
}

void RawRelay::pumpDone(const std::optional<NetworkError>& error) {
  if (life_.finished()) return;
  if (error) {
    log_.debug("raw relay pipe ended: " + escapedForLog(error->description));
    return life_.finish(std::nullopt, true);
  }
  // The ended side was half-closed by its pump; the other direction goes on.
  if (--openPumps_ == 0) life_.finish(std::nullopt, true);
}

void RawRelay::report(const std::optional<std::string>& failure, bool record) {
  if (record) tap_->close(life_.info(), failure);
}

std::string RawRelay::doneLine() const {
  const FlowEvent& event = life_.event();
  const std::string program = event.app.signingIdentifier.value_or(event.app.path);
  return "raw relay done " + escapedForLog(program) + " port " + std::to_string(event.remote.port) + " up " +
         std::to_string(pumps_.upBytes()) + " down " + std::to_string(pumps_.downBytes());
}

}  // namespace corvane
