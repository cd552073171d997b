#include "corvane/filter/inspector/relay/RelayLifecycle.hpp"

#include <algorithm>
#include <asio/post.hpp>

namespace corvane {

void PumpPair::start(RelayPipePtr program, RelayPipePtr server, Pump::Tap up, Pump::Tap down, Ended ended,
                     bool withUp) {
  auto done = [ended = std::move(ended)](Pump& pump, std::optional<NetworkError> error) {
    if (ended) ended(pump, std::move(error));
  };
  down_ = Pump::make(server, program, std::move(down), done);
  if (withUp) {
    up_ = Pump::make(program, server, std::move(up), done);
    pumps_ = {up_, down_};
  } else {
    pumps_ = {down_};
  }
  for (const PumpPtr& pump : pumps_) pump->start();
}

void PumpPair::stop() {
  for (const PumpPtr& pump : pumps_) pump->stop();
}

bool PumpPair::allDone() const {
  return !pumps_.empty() && std::ranges::all_of(pumps_, [](const PumpPtr& pump) { return pump->isDone(); });
}

RelayLifecycle::RelayLifecycle(Parts parts)
    : id_(Uuid::random()),
      flow_(std::move(parts.flow)),
      event_(std::move(parts.event)),
      onFinish_(std::move(parts.onFinish)),
      queue_(std::move(parts.queue)),
      timers_(std::move(parts.timers)),
      clock_(std::move(parts.clock)),
      upstreams_(std::move(parts.upstreams)),
      appPipe_(flow_ ? std::make_shared<FlowPipe>(flow_, queue_) : nullptr),
      info_(InspectedConnection::of(id_, event_, clock_->now())) {}

void RelayLifecycle::start() {
  // The relay is held until its flow is asked to open; after that only the flow's answer may find it.
  asio::post(queue_, [this, held = stages_.lock()] {
    if (!held) return;
    flow_->open([this, weak = stages_](std::optional<NetworkError> error) {
      auto stages = weak.lock();
      if (!stages) return;
      asio::post(queue_, [this, stages = std::move(stages), error] {
        if (finished_) return;
        if (error) {
          log_.error("opening app flow failed: " + escapedForLog(error->description));
          return finish(std::nullopt, false);
        }
        stages->opened();
      });
    });
  });
}

void RelayLifecycle::schedule(std::chrono::nanoseconds delay, std::function<void()> action) {
  const std::uint64_t key = nextTimer_++;
  timerIds_[key] = timers_->scheduleAfter(delay, [this, key, weak = stages_, action = std::move(action)] {
    const auto stages = weak.lock();
    if (!stages || finished_) return;
    timerIds_.erase(key);
    action();
  });
}

bool RelayLifecycle::dial(std::function<NetworkConnectionPtr(const std::string& host)> connect,
                          std::chrono::nanoseconds timeout, UpstreamDial::Done done) {
  std::string host = event_.remote.address;
  if (host.empty() && event_.remote.hostname) host = *event_.remote.hostname;
  if (host.empty()) {
    finish("upstream unreachable: no address", true);
    return false;
  }
  dial_ = std::make_shared<UpstreamDial>(queue_, timers_, clock_, upstreams_);
  UpstreamDial::Target target;
  target.addresses = {std::move(host)};
  target.connect = std::move(connect);
  target.entryID = id_;
  target.entries = {
      {id_, event_.app, event_.pid, event_.remote.address, event_.remote.hostname, event_.remote.port, {}}};
  target.timeout = timeout;
  if (!dial_->start(std::move(target), std::move(done))) {
    finish("upstream unreachable: no connection", true);
    return false;
  }
  if (!upstream_) upstream_ = dial_->connection();
  return true;
}

void RelayLifecycle::finish(std::optional<std::string> failure, bool record) {
  if (finished_) return;
  finished_ = true;
  const std::shared_ptr<RelayStages> stages = stages_.lock();
  if (stages) stages->report(failure, record);
  for (const auto& [key, timer] : timerIds_) timers_->cancel(timer);
  timerIds_.clear();
  if (stages) stages->close();
  upstreams_->unregister(id_);
  if (flow_) {
    flow_->closeRead();
    flow_->closeWrite();
  }
  if (dial_) dial_->cancel();
  if (stages && log_.enabled(LogLevel::debug)) log_.debug(stages->doneLine());
  if (onFinish_) onFinish_(id_);
}

}  // namespace corvane
