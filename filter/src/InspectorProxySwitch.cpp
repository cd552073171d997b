#include "corvane/filter/InspectorProxySwitch.hpp"

#include <asio/post.hpp>

namespace corvane {

std::shared_ptr<InspectorProxySwitch> InspectorProxySwitch::create(FlowGate& gate, TransparentProxyProviderPtr provider,
                                                                   asio::any_io_executor queue) {
  return std::shared_ptr<InspectorProxySwitch>(new InspectorProxySwitch(gate, std::move(provider), std::move(queue)));
}

InspectorProxySwitch::InspectorProxySwitch(FlowGate& gate, TransparentProxyProviderPtr provider,
                                           asio::any_io_executor queue)
    : gate_(gate), provider_(std::move(provider)), queue_(std::move(queue)) {}

InspectorProxySwitch::~InspectorProxySwitch() {
  if (observer_) gate_.removeSettingsObserver(*observer_);
}

void InspectorProxySwitch::follow() {
  observer_ = gate_.addSettingsObserver([weak = weak_from_this(), queue = queue_] {
    asio::post(queue, [weak] {
      if (const auto self = weak.lock()) self->settle();
    });
  });
  asio::post(queue_, [self = shared_from_this()] { self->settle(); });
}

void InspectorProxySwitch::shutdown(std::function<void()> done) {
  asio::post(queue_, [self = shared_from_this(), done = std::move(done)]() mutable {
    if (self->observer_) self->gate_.removeSettingsObserver(*std::exchange(self->observer_, std::nullopt));
    self->shuttingDown_ = true;
    self->whenStopped_ = std::move(done);
    self->settle();
  });
}

void InspectorProxySwitch::settle() {
  // A start or stop under way settles again when it has answered.
  if (state_ == State::starting || state_ == State::stopping) return;
  const bool wanted = !shuttingDown_ && gate_.settings().inspector.enabled;
  if (state_ == State::off && wanted) {
    state_ = State::starting;
    provider_->start([weak = weak_from_this()](std::optional<std::string> error) {
      const auto self = weak.lock();
      if (!self) return;
      if (error) {
        self->log_.error("The Inspector is on but its proxy did not start, so no connection is inspected: " + *error);
        self->state_ = State::off;
        // Tried again at the next settings update, not at once: the same failure would repeat.
        if (self->shuttingDown_ && self->whenStopped_) std::exchange(self->whenStopped_, nullptr)();
        return;
      }
      self->state_ = State::on;
      self->settle();
    });
    return;
  }
  if (state_ == State::on && !wanted) {
    state_ = State::stopping;
    provider_->stop(shuttingDown_ ? filterStopping : turnedOff, [weak = weak_from_this()] {
      const auto self = weak.lock();
      if (!self) return;
      self->state_ = State::off;
      self->settle();
    });
    return;
  }
  if (state_ == State::off && shuttingDown_ && whenStopped_) std::exchange(whenStopped_, nullptr)();
}

}  // namespace corvane
