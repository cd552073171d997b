#include "corvane/filter/inspector/relay/InterceptPolicy.hpp"

#include <algorithm>
#include <array>

#include "corvane/shared/records/HostPattern.hpp"

namespace corvane {
namespace {

constexpr std::array<std::string_view, 10> declineNames{
    "notBuilt",   "disabled",       "notOwnersFlow", "notTCP",         "inbound",
    "ownTraffic", "portNotWatched", "appNotWatched", "hostNotWatched", "filterDidNotAllow"};

bool watchesHost(const std::vector<std::string>& hosts, const RemoteEndpoint& remote) {
  std::vector<HostPattern> patterns;
  for (const std::string& entry : hosts) {
    if (std::optional<HostPattern> pattern = HostPattern::parse(entry)) patterns.push_back(std::move(*pattern));
  }
  auto matches = [&](std::string_view candidate) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const HostPattern& p) { return p.matches(candidate); });
  };
  return (remote.hostname && matches(*remote.hostname)) || matches(remote.address);
}

}  // namespace

std::optional<InterceptPolicy::Decline> InterceptPolicy::decide(const Flow& flow, Verdict verdict) const {
  if (!isBuilt) return Decline::notBuilt;
  if (!settings.enabled) return Decline::disabled;
  // Before any rule can apply: a flow of another uid, or of a uid not known, is never the
  // owner's to see.
  if (!ownerUID || !flow.uid || *flow.uid != *ownerUID) return Decline::notOwnersFlow;
  if (flow.transport != TransportProtocol::tcp) return Decline::notTCP;
  if (flow.direction != FlowDirection::outbound) return Decline::inbound;
  if (flow.isOwnTraffic) return Decline::ownTraffic;
  const std::uint16_t port = flow.remote.port;
  if (std::find(settings.ports.begin(), settings.ports.end(), port) == settings.ports.end() &&
      std::find(settings.rawPorts.begin(), settings.rawPorts.end(), port) == settings.rawPorts.end()) {
    return Decline::portNotWatched;
  }
  if (std::none_of(settings.apps.begin(), settings.apps.end(),
                   [&](const AppMatcher& m) { return m.matches(flow.app); })) {
    return Decline::appNotWatched;
  }
  if (!settings.hosts.empty() && !watchesHost(settings.hosts, flow.remote)) return Decline::hostNotWatched;
  if (verdict != Verdict::allow) return Decline::filterDidNotAllow;
  return std::nullopt;
}

std::string_view text(InterceptPolicy::Decline decline) { return declineNames[static_cast<std::size_t>(decline)]; }

}  // namespace corvane
