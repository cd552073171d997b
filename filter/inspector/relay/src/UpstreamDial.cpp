#include "corvane/filter/inspector/relay/UpstreamDial.hpp"

#include <asio/post.hpp>

namespace corvane {

UpstreamDial::UpstreamDial(asio::any_io_executor queue, SchedulerPtr timers, ClockPtr clock,
                           std::shared_ptr<RelayUpstreams> upstreams)
    : queue_(std::move(queue)),
      timers_(std::move(timers)),
      clock_(std::move(clock)),
      upstreams_(std::move(upstreams)) {}

bool UpstreamDial::start(Target target, Done done) {
  target_ = std::move(target);
  done_ = std::move(done);
  if (target_.addresses.empty() || !target_.connect) return false;
  // Registered before any connection exists, one id for every address, so that its end removes
  // them all.
  const Date now = clock_->now();
  for (ProxiedFlowRegistry::Entry entry : target_.entries) {
    entry.id = target_.entryID;
    entry.registered = now;
    upstreams_->registerUpstream(std::move(entry));
  }
  registered_ = true;
  connection_ = target_.connect(target_.addresses.front());
  if (!connection_) {
    release();
    return false;
  }
  watch(connection_);
  timer_ = timers_->scheduleAfter(target_.timeout, [weak = weak_from_this()] {
    const auto self = weak.lock();
    if (!self || self->reported_) return;
    self->timer_.reset();
    self->report({nullptr, UpstreamFailure::timedOut()});
  });
  connection_->start();
  return true;
}

void UpstreamDial::watch(const NetworkConnectionPtr& connection) {
  connection->setStateHandler([weak = weak_from_this(), watched = std::weak_ptr<NetworkConnection>(connection)](
                                  NetworkConnectionState state, std::optional<NetworkError> error) {
    const auto self = weak.lock();
    // A connection already let go for the next address says nothing more.
    if (!self || watched.lock() != self->connection_) return;
    self->stateChanged(state, error);
  });
}

void UpstreamDial::stateChanged(NetworkConnectionState state, const std::optional<NetworkError>& error) {
  if (reported_ || ready_) return;
  switch (state) {
    case NetworkConnectionState::waiting:
    case NetworkConnectionState::failed:
      // A waiting connection is a failure at once: the relay does not wait for the network.
      if (error && error->tlsStatus) return report({nullptr, UpstreamFailure::ofTLSStatus(*error->tlsStatus)});
      if (next_ < target_.addresses.size()) {
        // The next address once this connection's handler has returned: the failed connection is
        // let go outside its own report.
        asio::post(queue_, [weak = weak_from_this(), failure = error ? error->description : std::string()] {
          if (const auto self = weak.lock()) self->tryNext(failure);
        });
        return;
      }
      return report({nullptr, UpstreamFailure::unreachable(error ? error->description : std::string())});
    case NetworkConnectionState::ready: ready_ = true; return report({connection_, {}});
    default: return;
  }
}

void UpstreamDial::tryNext(std::string failure) {
  if (reported_ || ready_) return;
  NetworkConnectionPtr next = target_.connect(target_.addresses[next_]);
  if (!next) return report({nullptr, UpstreamFailure::unreachable(std::move(failure))});
  ++next_;
  connection_->cancel();
  connection_ = std::move(next);
  watch(connection_);
  connection_->start();
}

void UpstreamDial::report(Outcome outcome) {
  if (reported_) return;
  reported_ = true;
  release();
  if (Done done = std::move(done_)) done(std::move(outcome));
}

void UpstreamDial::release() {
  if (registered_) {
    registered_ = false;
    upstreams_->unregister(target_.entryID);
  }
}

void UpstreamDial::cancel() {
  reported_ = true;
  done_ = nullptr;
  release();
  // The time-out stays set after a report (it does nothing then) until the relay ends the dial.
  if (timer_) {
    timers_->cancel(*timer_);
    timer_.reset();
  }
  if (connection_) connection_->cancel();
}

}  // namespace corvane
