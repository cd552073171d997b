#pragma once
// Runs the Inspector's transparent proxy while the Inspector is on: the application turns it on
// and off through the filter's settings, and each settings update that changes `enabled` starts
// or stops the provider. Everything runs on the provider's queue, one change at a time; a start
// that fails is logged as an error and tried again at the next settings update.

#include <asio/any_io_executor.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "corvane/filter/FlowGate.hpp"
#include "corvane/filter/TransparentProxyProvider.hpp"
#include "corvane/platform/Log.hpp"

namespace corvane {

class InspectorProxySwitch final : public std::enable_shared_from_this<InspectorProxySwitch> {
 public:
  // The stop reasons given to the provider: the Inspector was turned off, the filter stops.
  static constexpr long turnedOff = 1;
  static constexpr long filterStopping = 15;

  static std::shared_ptr<InspectorProxySwitch> create(FlowGate& gate, TransparentProxyProviderPtr provider,
                                                      asio::any_io_executor queue);
  ~InspectorProxySwitch();

  // Follows the settings from now on, starting the proxy at once when the Inspector is on.
  void follow();
  // Stops following and stops the proxy if it runs; `done` runs on the queue once it stopped.
  void shutdown(std::function<void()> done);

  // Whether the proxy runs now (for tests and diagnostics); read on the queue.
  bool running() const { return state_ == State::on; }

 private:
  enum class State { off, starting, on, stopping };

  InspectorProxySwitch(FlowGate& gate, TransparentProxyProviderPtr provider, asio::any_io_executor queue);
  // Moves one step toward what the settings want; on the queue.
  void settle();

  FlowGate& gate_;
  TransparentProxyProviderPtr provider_;
  asio::any_io_executor queue_;
  const Logger log_{"quillot.corvane.filter", "proxy"};
  std::optional<FlowGate::SettingsObserverId> observer_;
  State state_ = State::off;
  bool shuttingDown_ = false;
  std::function<void()> whenStopped_;
};

using InspectorProxySwitchPtr = std::shared_ptr<InspectorProxySwitch>;

}  // namespace corvane
