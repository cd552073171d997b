#include "corvane/shared/ruletools/RulePreset.hpp"

#include <algorithm>

namespace corvane {
namespace {

RuleSignature allowRule(AppMatcher app, std::optional<HostMatcher> host, std::optional<std::uint16_t> port,
                        std::optional<TransportProtocol> transport) {
  return RuleSignature{std::move(app), std::move(host), port, transport, Verdict::allow};
}

std::vector<RulePreset> makePresets() {
  return {
      // A "deb." identity is given only to a root-owned file whose content matches dpkg's record.
      RulePreset{"packaged",
                 "Allow the system's packaged programs",
                 "Ask about the system's packaged programs again",
                 "Allows every program a Debian package installed and dpkg vouches for: signing identifiers that "
                 "start with deb.",
                 "square.stack.3d.up",
                 {allowRule(AppMatcher::signedPrefix("deb."), std::nullopt, std::nullopt, std::nullopt)}},
      RulePreset{"dns",
                 "Allow DNS",
                 "Ask about DNS again",
                 "Allows DNS on port 53 over UDP and TCP, and DNS over TLS on port 853.",
                 "network",
                 {allowRule(AppMatcher::any(), std::nullopt, 53, TransportProtocol::udp),
                  allowRule(AppMatcher::any(), std::nullopt, 53, TransportProtocol::tcp),
                  allowRule(AppMatcher::any(), std::nullopt, 853, TransportProtocol::tcp)}},
      RulePreset{"localNetwork",
                 "Allow local network",
                 "Ask about local network again",
                 "Allows private ranges 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16 and link local 169.254.0.0/16.",
                 "house",
                 {allowRule(AppMatcher::any(), HostMatcher::cidr("10.0.0.0", 8), std::nullopt, std::nullopt),
                  allowRule(AppMatcher::any(), HostMatcher::cidr("172.16.0.0", 12), std::nullopt, std::nullopt),
                  allowRule(AppMatcher::any(), HostMatcher::cidr("192.168.0.0", 16), std::nullopt, std::nullopt),
                  allowRule(AppMatcher::any(), HostMatcher::cidr("169.254.0.0", 16), std::nullopt, std::nullopt)}},
  };
}

Rule ruleFrom(const RuleSignature& signature, Date now) {
  Rule rule;
  rule.id = Uuid::random();
  rule.app = signature.app;
  rule.host = signature.host;
  rule.port = signature.port;
  rule.transport = signature.transport;
  rule.action = signature.action;
  rule.createdAt = now;
  rule.expiresAt = std::nullopt;
  rule.enabled = true;
  return rule;
}

}  // namespace

const std::vector<RulePreset>& RulePreset::all() {
  static const std::vector<RulePreset> presets = makePresets();
  return presets;
}

const RulePreset* RulePreset::named(std::string_view id) {
  for (const RulePreset& preset : all()) {
    if (preset.id == id) return &preset;
  }
  return nullptr;
}

std::vector<Rule> RulePreset::makeRules(Date now) const {
  std::vector<Rule> rules;
  rules.reserve(signatures.size());
  for (const RuleSignature& signature : signatures) rules.push_back(ruleFrom(signature, now));
  return rules;
}

bool RulePreset::isApplied(const std::vector<Rule>& rules) const {
  const RuleSignatureSet present = signaturesOf(rules);
  return std::all_of(signatures.begin(), signatures.end(),
                     [&](const RuleSignature& signature) { return present.contains(signature); });
}

std::vector<Rule> RulePreset::missingRules(const std::vector<Rule>& rules, Date now) const {
  const RuleSignatureSet present = signaturesOf(rules);
  std::vector<Rule> missing;
  for (const RuleSignature& signature : signatures) {
    if (!present.contains(signature)) missing.push_back(ruleFrom(signature, now));
  }
  return missing;
}

std::vector<Rule> RulePreset::withdrawing(const std::vector<Rule>& rules) const {
  const RuleSignatureSet own(signatures.begin(), signatures.end());
  std::vector<Rule> kept;
  kept.reserve(rules.size());
  for (const Rule& rule : rules) {
    if (!own.contains(RuleSignature::of(rule))) kept.push_back(rule);
  }
  return kept;
}

std::int64_t applyPreset(RuleListClient& client, const RulePreset& preset, Date now) {
  std::vector<Rule> rules = client.rules();
  std::vector<Rule> missing = preset.missingRules(rules, now);
  if (missing.empty()) return 0;
  const auto added = static_cast<std::int64_t>(missing.size());
  rules.insert(rules.end(), std::make_move_iterator(missing.begin()), std::make_move_iterator(missing.end()));
  client.setRules(std::move(rules));
  return added;
}

std::int64_t withdrawPreset(RuleListClient& client, const RulePreset& preset) {
  const std::vector<Rule> rules = client.rules();
  std::vector<Rule> kept = preset.withdrawing(rules);
  if (kept.size() >= rules.size()) return 0;
  const auto removed = static_cast<std::int64_t>(rules.size() - kept.size());
  client.setRules(std::move(kept));
  return removed;
}

}  // namespace corvane
