#include "corvane/platform/sim/SimulatedProxyHost.hpp"

#include <algorithm>

namespace corvane {

std::expected<void, std::string> SimulatedProxyHost::start(ProxyHostDelegate& delegate) {
  delegate_ = &delegate;
  return {};
}

void SimulatedProxyHost::setTunnelNetworkSettings(ProxyNetworkSettings settings,
                                                  std::function<void(std::optional<std::string>)> completion) {
  std::optional<std::string> error = std::move(settingsError_);
  settingsError_.reset();
  if (!error) settings_ = std::move(settings);
  if (completion) completion(std::move(error));
}

bool SimulatedProxyHost::offer(const AppProxyTCPFlowPtr& flow) {
  const auto ports = settings_.includedPorts();
  // As the real host's redirect matches the socket's uid: another uid's flow never reaches it.
  const bool included = std::find(ports.begin(), ports.end(), flow->remoteEndpoint().port) != ports.end() &&
                        settings_.interceptedUID && flow->sourceUID() &&
                        *flow->sourceUID() == *settings_.interceptedUID;
  if (delegate_ != nullptr && included && delegate_->handleNewFlow(flow)) return true;
  carried_.push_back(flow);
  return false;
}

}  // namespace corvane
