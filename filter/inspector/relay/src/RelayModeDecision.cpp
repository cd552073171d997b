#include "corvane/filter/inspector/relay/RelayModeDecision.hpp"

#include <algorithm>
#include <span>

#include "corvane/filter/inspector/authority/ValidatedHostName.hpp"
#include "corvane/shared/records/ExclusionEntry.hpp"

namespace corvane {
namespace {

RelayModeDecision sealed(PassThroughReason reason, std::optional<std::string> serverName) {
  RelayModeDecision decision;
  decision.mode.kind = ProxyRelayMode::Case::tunnel;
  decision.mode.disposition = SessionDisposition::sealed(reason);
  decision.serverName = std::move(serverName);
  return decision;
}

bool rulesApply(const RelayModeInputs& inputs, const std::vector<std::string>& hosts) {
  return inputs.rulesApply && inputs.rulesApply(hosts);
}

RelayModeDecision decideTLS(const TLSClientHello& hello, const RelayModeInputs& inputs) {
  using R = PassThroughReason::Case;
  if (hello.hasInvalidServerName) return sealed(PassThroughReason::of(R::noServerName), std::nullopt);

  std::optional<std::string> serverName = hello.serverName;
  if (!serverName && inputs.remote.hostname) serverName = validatedHostName(*inputs.remote.hostname);

  const InspectorSettings& settings = inputs.policy->settings;
  // In unsecure mode only the user's own exclusions hold.
  const std::vector<ExclusionEntry> none;
  const std::vector<ExclusionEntry> exclusions = ExclusionEntry::withUserPatterns(
      settings.userExclusions, settings.unsecure ? std::span<const ExclusionEntry>(none)
                                                 : std::span<const ExclusionEntry>(ExclusionEntry::builtIn()));

  if (!serverName || serverName->empty()) return sealed(PassThroughReason::of(R::noServerName), serverName);
  if (auto match = ExclusionEntry::bestMatch(*serverName, exclusions))
    return sealed(PassThroughReason::excluded(match->category), serverName);
  if (inputs.pinning.isPinned(inputs.app, *serverName, inputs.now))
    return sealed(PassThroughReason::of(R::pinned), serverName);
  if (!settings.decryptTLS) return sealed(PassThroughReason::of(R::decryptionOff), serverName);
  if (inputs.caState != CAStatus::State::ready && inputs.caState != CAStatus::State::renewSoon)
    return sealed(PassThroughReason::of(R::caNotReady), serverName);
  if (!hello.alpn.empty() && std::ranges::find(hello.alpn, "http/1.1") == hello.alpn.end())
    return sealed(PassThroughReason::of(R::unsupportedALPN), serverName);

  std::expected<TLSIdentity, std::string> leaf =
      inputs.leafIdentity ? inputs.leafIdentity(*serverName) : std::unexpected(std::string("no certificate authority"));
  if (!leaf) {
    RelayModeDecision decision = sealed(PassThroughReason::of(R::caNotReady), serverName);
    decision.logLine = "no Corvane leaf for " + *serverName + ": " + leaf.error();
    return decision;
  }

  RelayModeDecision decision;
  decision.mode.kind = ProxyRelayMode::Case::decrypt;
  decision.mode.serverName = *serverName;
  decision.mode.identity = std::move(*leaf);
  decision.serverName = serverName;
  decision.rulesMode = rulesApply(inputs, {*serverName});
  // With rules the rule relay makes its own upstream connection.
  decision.upstreamTLS = !decision.rulesMode;
  return decision;
}

}  // namespace

RelayModeDecision decideRelayMode(const SniffResult& sniffed, const RelayModeInputs& inputs) {
  switch (sniffed.kind) {
    case SniffResult::Kind::tls: return decideTLS(sniffed.hello, inputs);
    case SniffResult::Kind::plainHTTP: {
      RelayModeDecision decision;
      decision.mode.kind = ProxyRelayMode::Case::http;
      std::vector<std::string> hosts;
      if (inputs.remote.hostname) hosts = {*inputs.remote.hostname, inputs.remote.address};
      decision.rulesMode = rulesApply(inputs, hosts);
      return decision;
    }
    case SniffResult::Kind::needMore:
    case SniffResult::Kind::other: break;
  }
  RelayModeDecision decision;
  decision.mode.kind = ProxyRelayMode::Case::tunnel;
  decision.mode.disposition = SessionDisposition::inspected();
  decision.rawCapture =
      std::ranges::find(inputs.policy->settings.rawPorts, inputs.remote.port) != inputs.policy->settings.rawPorts.end();
  return decision;
}

}  // namespace corvane
