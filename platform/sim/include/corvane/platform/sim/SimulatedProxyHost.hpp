#pragma once
// The transparent proxy for tests and demo mode: the test offers flows as the system would, and
// sees which the delegate declined (the real host would carry those itself).

#include <vector>

#include "corvane/platform/ProxyHost.hpp"

namespace corvane {

class SimulatedProxyHost final : public ProxyHost {
 public:
  std::expected<void, std::string> start(ProxyHostDelegate& delegate) override;
  void setTunnelNetworkSettings(ProxyNetworkSettings settings,
                                std::function<void(std::optional<std::string>)> completion) override;
  void stop() override { delegate_ = nullptr; }
  std::uint32_t upstreamMark() const override { return 0x63770000; }

  // Offers a flow to the delegate when the host runs, its port is included and its uid is the
  // intercepted one; whether the delegate took it.
  bool offer(const AppProxyTCPFlowPtr& flow);

  bool running() const { return delegate_ != nullptr; }
  const ProxyNetworkSettings& settings() const { return settings_; }
  // Flows the delegate declined, or that no rule included, in order.
  const std::vector<AppProxyTCPFlowPtr>& carried() const { return carried_; }
  // Makes the next settings change fail with this sentence.
  void failNextSettings(std::string sentence) { settingsError_ = std::move(sentence); }

 private:
  ProxyHostDelegate* delegate_ = nullptr;
  ProxyNetworkSettings settings_;
  std::optional<std::string> settingsError_;
  std::vector<AppProxyTCPFlowPtr> carried_;
};

}  // namespace corvane
