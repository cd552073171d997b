#include "corvane/filter/inspector/relay/RawRelay.hpp"

#include <asio/post.hpp>

#include "corvane/filter/inspector/transport/ConnectionPipe.hpp"

namespace corvane {

std::shared_ptr<RawRelay> RawRelay::make(AppProxyTCPFlowPtr flow, FlowEvent event,
                                         std::function<void(const Uuid&)> onFinish, asio::any_io_executor queue,
                                         SchedulerPtr timers, ClockPtr clock,
                                         std::shared_ptr<RawRelayServices> services) {
  return std::shared_ptr<RawRelay>(new RawRelay(std::move(flow), std::move(event), std::move(onFinish),
                                                std::move(queue), std::move(timers), std::move(clock),
                                                std::move(services)));
}

RawRelay::RawRelay(AppProxyTCPFlowPtr flow, FlowEvent event, std::function<void(const Uuid&)> onFinish,
                   asio::any_io_executor queue, SchedulerPtr timers, ClockPtr clock,
                   std::shared_ptr<RawRelayServices> services)
    : id_(Uuid::random()),
      flow_(std::move(flow)),
      event_(std::move(event)),
      onFinish_(std::move(onFinish)),
      queue_(std::move(queue)),
      timers_(std::move(timers)),
      clock_(std::move(clock)),
      services_(std::move(services)),
      appPipe_(std::make_shared<FlowPipe>(flow_, queue_)),
      info_(InspectedConnection::of(id_, event_, clock_->now())) {
  std::weak_ptr<RawRelayServices> weakServices = services_;
  tap_ = RawTap::make(info_, timers_, clock_, [weakServices](const InspectorSession& session) {
    if (const auto services = weakServices.lock()) services->record(session);
  });
}

void RawRelay::start() {
  asio::post(queue_, [self = shared_from_this()] {
    self->flow_->open([weak = std::weak_ptr<RawRelay>(self)](std::optional<NetworkError> error) {
      const auto self = weak.lock();
      if (!self) return;
      asio::post(self->queue_, [self, error] {
        if (self->finished_) return;
        if (error) {
          self->log_.error("opening app flow failed: " + escapedForLog(error->description));
          return self->finish(std::nullopt, false);
        }
        self->connectUpstream();
      });
    });
  });
}

void RawRelay::connectUpstream() {
  std::string host = event_.remote.address;
  if (host.empty() && event_.remote.hostname) host = *event_.remote.hostname;
  if (host.empty()) return finish("upstream unreachable: no address", true);
  dial_ = std::make_shared<UpstreamDial>(queue_, timers_, clock_, services_);
  UpstreamDial::Target target;
  target.addresses = {host};
  target.connect = [services = services_, queue = queue_, port = event_.remote.port](const std::string& address) {
    return services->connection(queue, address, port);
  };
  target.entryID = id_;
  target.entries = {
      {id_, event_.app, event_.pid, event_.remote.address, event_.remote.hostname, event_.remote.port, {}}};
  target.timeout = connectTimeout;
  const bool dialling = dial_->start(std::move(target), [weak = weak_from_this()](UpstreamDial::Outcome outcome) {
    if (const auto self = weak.lock()) self->upstreamDialled(std::move(outcome));
  });
  if (!dialling) return finish("upstream unreachable: no connection", true);
}

void RawRelay::upstreamDialled(UpstreamDial::Outcome outcome) {
  if (finished_) return;
  if (!outcome.ready) return finish(upstreamFailureText(outcome.failure), true);
  upstream_ = std::move(outcome.ready);
  info_.connected = clock_->now();
  startPumps();
}

void RawRelay::startPumps() {
  tap_->markOpen(info_);
  const auto server = std::make_shared<ConnectionPipe>(upstream_, queue_);
  std::weak_ptr<RawTap> tap = tap_;
  auto recordInto = [tap](FrameDirection direction) {
    return [tap, direction](const RelayPipe::Bytes& chunk) {
      if (const auto held = tap.lock()) held->take(chunk, direction);
    };
  };
  std::weak_ptr<RawRelay> weak = weak_from_this();
  auto done = [weak](Pump&, std::optional<NetworkError> error) {
    if (const auto self = weak.lock()) self->pumpDone(error);
  };
  pumps_ = {Pump::make(appPipe_, server, recordInto(FrameDirection::sent), done),
            Pump::make(server, appPipe_, recordInto(FrameDirection::received), done)};
  openPumps_ = 2;
  for (const auto& pump : pumps_) pump->start();
}

void RawRelay::pumpDone(const std::optional<NetworkError>& error) {
  if (finished_) return;
  if (error) {
    log_.debug("raw relay pipe ended: " + escapedForLog(error->description));
    return finish(std::nullopt, true);
  }
  // The ended side was half-closed by its pump; the other direction goes on.
  if (--openPumps_ == 0) finish(std::nullopt, true);
}

void RawRelay::finish(std::optional<std::string> failure, bool record) {
  if (finished_) return;
  finished_ = true;
  if (record) tap_->close(info_, std::move(failure));
  for (const auto& pump : pumps_) pump->stop();
  services_->unregister(id_);
  flow_->closeRead();
  flow_->closeWrite();
  if (dial_) dial_->cancel();
  if (log_.enabled(LogLevel::debug)) {
    const std::string program = event_.app.signingIdentifier.value_or(event_.app.path);
    log_.debug("raw relay done " + escapedForLog(program) + " port " + std::to_string(event_.remote.port) + " up " +
               std::to_string(pumps_.empty() ? 0 : pumps_[0]->bytes()) + " down " +
               std::to_string(pumps_.empty() ? 0 : pumps_[1]->bytes()));
  }
  if (onFinish_) onFinish_(id_);
}

}  // namespace corvane
