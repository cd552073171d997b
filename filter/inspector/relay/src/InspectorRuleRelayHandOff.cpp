#include "corvane/filter/inspector/relay/InspectorRuleRelayHandOff.hpp"

#include "corvane/platform/linux/AsioScheduler.hpp"

namespace corvane {
namespace {

class HandedRelay final : public RuleRelayHandOff::Relay {
 public:
  explicit HandedRelay(InspectorRuleRelayPtr relay) : relay_(std::move(relay)) {}
  void readRequest() override { relay_->readRequest(); }
  bool finished() const override { return relay_->finished(); }
  // The connection relay ends for its own reasons: no report comes back.
  void finish(std::optional<std::string>) override { relay_->stop(); }

 private:
  InspectorRuleRelayPtr relay_;
};

}  // namespace

RuleRelayHandOff::RelayPtr InspectorRuleRelayHandOff::makeRelay(RelayPipePtr app, AppProxyTCPFlowPtr, Origin origin,
                                                                asio::any_io_executor queue, Hooks hooks) {
  const auto services = services_.lock();
  if (!services) return nullptr;
  InspectorRuleRelay::Origin relayOrigin{std::move(origin.app),      origin.pid,  std::move(origin.address),
                                         std::move(origin.hostname), origin.port, std::move(origin.serverName)};
  InspectorRuleRelay::Hooks relayHooks{std::move(hooks.client), std::move(hooks.server), std::move(hooks.flags),
                                       std::move(hooks.finished)};
  auto timers = std::make_shared<AsioScheduler>(queue);
  auto relay =
      InspectorRuleRelay::make(std::move(app), std::move(relayOrigin), std::move(relayHooks), std::move(queue),
                               std::move(timers), clock_, std::make_shared<ProxyRuleRelayServices>(services, center_));
  return std::make_shared<HandedRelay>(std::move(relay));
}

}  // namespace corvane
