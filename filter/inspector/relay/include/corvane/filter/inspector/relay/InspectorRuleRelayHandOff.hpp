#pragma once
// The rule relay behind the connection relay's hand-off: every connection under Inspector rules
// gets an InspectorRuleRelay on the connection's own queue, its timers on that queue, the Inspector
// service's live rules, upstream connections, registry and capture budget, and the filter's one
// rule centre.

#include <memory>

#include "corvane/filter/inspector/relay/InspectorRuleRelay.hpp"
#include "corvane/filter/inspector/relay/ProxyRelayServices.hpp"
#include "corvane/filter/inspector/rules/InspectorRuleCenter.hpp"
#include "corvane/filter/inspector/rules/RuleRelayHandOff.hpp"

namespace corvane {

// A rule relay's services over the connection relays' ones (the Inspector service).
class ProxyRuleRelayServices final : public RuleRelayServices {
 public:
  ProxyRuleRelayServices(std::shared_ptr<ProxyRelayServices> services, InspectorRuleCenterPtr center)
      : services_(std::move(services)), center_(std::move(center)) {}

  std::vector<InspectorRule> rules() override { return services_->inspectorRules(); }
  void registerUpstream(ProxiedFlowRegistry::Entry entry) override { services_->registerUpstream(std::move(entry)); }
  void unregister(const Uuid& id) override { services_->unregister(id); }
  NetworkConnectionPtr connection(const asio::any_io_executor& queue, const std::string& host, std::uint16_t port,
                                  const std::optional<std::string>& tlsServerName) override {
    return services_->upstreamConnection(queue, host, port, tlsServerName);
  }
  InspectorRuleCenter& ruleCenter() override { return *center_; }
  InspectorCaptureBudget& captureBudget() override { return services_->captureBudget(); }

 private:
  std::shared_ptr<ProxyRelayServices> services_;
  InspectorRuleCenterPtr center_;
};

class InspectorRuleRelayHandOff final : public RuleRelayHandOff {
 public:
  // `services` is held weakly: the service keeps this hand-off.
  InspectorRuleRelayHandOff(std::weak_ptr<ProxyRelayServices> services, InspectorRuleCenterPtr center, ClockPtr clock)
      : services_(std::move(services)), center_(std::move(center)), clock_(std::move(clock)) {}

  // The flow's metadata needs no passing on here: the upstream connections carry the proxy's
  // packet mark, which is what counts them as the program's. Nothing once the service is gone.
  RelayPtr makeRelay(RelayPipePtr app, AppProxyTCPFlowPtr flow, Origin origin, asio::any_io_executor queue,
                     Hooks hooks) override;

 private:
  std::weak_ptr<ProxyRelayServices> services_;
  InspectorRuleCenterPtr center_;
  ClockPtr clock_;
};

}  // namespace corvane
