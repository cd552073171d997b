#include "corvane/shared/ruletools/RuleContest.hpp"

#include <algorithm>

#include "corvane/platform/helpers/Unicode.hpp"
#include "corvane/shared/evaluation/RuleEngine.hpp"
#include "corvane/shared/records/HostnameNormalization.hpp"
#include "corvane/shared/records/IPAddress.hpp"
#include "corvane/shared/records/IPNetwork.hpp"
#include "corvane/shared/rules/RuleLabels.hpp"

namespace corvane {
namespace {

std::string hostNameText(const std::string& text) {
  if (auto normalized = normalizedHostname(text)) return *normalized;
  return lowercased(text);
}

std::string addressText(const std::string& text) {
  if (auto canonical = IPAddress::canonicalText(text)) return *canonical;
  return text;
}

bool endsWithLabel(const std::string& name, const std::string& domain) { return name.ends_with("." + domain); }

bool namesOneHost(const HostMatcher& host) {
  return host.as<HostMatcher::Exact>() != nullptr || host.as<HostMatcher::Address>() != nullptr;
}

bool namesRange(const HostMatcher& host) {
  return host.as<HostMatcher::Suffix>() != nullptr || host.as<HostMatcher::Cidr>() != nullptr;
}

// Two networks meet when the wider holds the other's base address. They are compared as matching
// sees them: a network written in IPv4-mapped form with a prefix of 96 or more is the IPv4 network
// (so ::ffff:10.0.0.0/104 is 10.0.0.0/8), and an IPv6 network holds IPv4 addresses in mapped form.
// A network that cannot be made matches nothing and meets nothing.
bool networksMeet(const HostMatcher::Cidr& a, const HostMatcher::Cidr& b) {
  const std::optional<IPNetwork> na = IPNetwork::make(a.network, a.prefix);
  const std::optional<IPNetwork> nb = IPNetwork::make(b.network, b.prefix);
  if (!na || !nb) return false;
  if (na->base().isV4() != nb->base().isV4()) {
    const IPNetwork& v6 = na->base().isV6() ? *na : *nb;
    const IPNetwork& v4 = na->base().isV4() ? *na : *nb;
    return v6.contains(v4.base());
  }
  const IPNetwork& wider = na->prefix() <= nb->prefix() ? *na : *nb;
  const IPNetwork& narrower = na->prefix() <= nb->prefix() ? *nb : *na;
  return wider.contains(narrower.base());
}

}  // namespace

bool rulePrecedes(const Rule& a, const Rule& b, bool preferExactHost) {
  return RuleEngine::outranks(a, b, preferExactHost);
}

std::vector<Rule> sortedByPrecedence(std::vector<Rule> rules, bool preferExactHost) {
  std::stable_sort(rules.begin(), rules.end(),
                   [&](const Rule& a, const Rule& b) { return rulePrecedes(a, b, preferExactHost); });
  return rules;
}

RuleContest::Step RuleContest::decidingStep(const Rule& winner, const Rule& loser, bool preferExactHost) {
  if (preferExactHost && winner.hostPrecision() != loser.hostPrecision()) return Step::hostPrecision;
  if (winner.specificity() != loser.specificity()) return Step::specificity;
  if (winner.action != loser.action) return Step::action;
  if (winner.createdAt != loser.createdAt) return Step::age;
  return Step::identifier;
}

std::string RuleContest::reasonFor(const Rule& winner, const Rule& loser, bool preferExactHost) {
  switch (decidingStep(winner, loser, preferExactHost)) {
    case Step::hostPrecision: {
      const bool widerLoser = winner.host && (!loser.host || (namesOneHost(*winner.host) && namesRange(*loser.host)));
      return widerLoser ? "exact host beats a wider match" : "narrower domain wins";
    }
    case Step::specificity:
      return std::to_string(winner.specificity()) + " beats " + std::to_string(loser.specificity());
    case Step::action:
      return std::string(verdictWord(winner.action)) + " beats " + std::string(verdictWord(loser.action)) + " at " +
             std::to_string(winner.specificity());
    case Step::age: return "older rule wins the tie";
    case Step::identifier: return "tie broken by rule id";
  }
  return "tie broken by rule id";
}

bool appsMayOverlap(const AppMatcher& a, const AppMatcher& b) {
  if (a.as<AppMatcher::Any>() || b.as<AppMatcher::Any>()) return true;
  if (const auto* pa = a.as<AppMatcher::Path>()) {
    const auto* pb = b.as<AppMatcher::Path>();
    return pb && pa->path == pb->path;
  }
  if (b.as<AppMatcher::Path>()) return false;
  const auto* sa = a.as<AppMatcher::Signed>();
  const auto* sb = b.as<AppMatcher::Signed>();
  const auto* xa = a.as<AppMatcher::SignedPrefix>();
  const auto* xb = b.as<AppMatcher::SignedPrefix>();
  if (sa && sb) {
    if (sa->identifier != sb->identifier) return false;
    return !sa->teamIdentifier || !sb->teamIdentifier || *sa->teamIdentifier == *sb->teamIdentifier;
  }
  if (sa && xb) return sa->identifier.starts_with(xb->prefix);
  if (xa && sb) return sb->identifier.starts_with(xa->prefix);
  return xa && xb && (xa->prefix.starts_with(xb->prefix) || xb->prefix.starts_with(xa->prefix));
}

bool hostsMayOverlap(const std::optional<HostMatcher>& a, const std::optional<HostMatcher>& b) {
  if (!a || !b) return true;
  const auto* ea = a->as<HostMatcher::Exact>();
  const auto* eb = b->as<HostMatcher::Exact>();
  const auto* sa = a->as<HostMatcher::Suffix>();
  const auto* sb = b->as<HostMatcher::Suffix>();
  const auto* aa = a->as<HostMatcher::Address>();
  const auto* ab = b->as<HostMatcher::Address>();
  const auto* ca = a->as<HostMatcher::Cidr>();
  const auto* cb = b->as<HostMatcher::Cidr>();
  const bool nameA = ea || sa;
  const bool nameB = eb || sb;
  if (nameA != nameB) return true;  // a host name against an address or a network
  if (nameA) {
    if (ea && eb) return hostNameText(ea->host) == hostNameText(eb->host);
    if (ea && sb) return endsWithLabel(hostNameText(ea->host), hostNameText(sb->domain));
    if (sa && eb) return endsWithLabel(hostNameText(eb->host), hostNameText(sa->domain));
    const std::string x = hostNameText(sa->domain);
    const std::string y = hostNameText(sb->domain);
    return x == y || endsWithLabel(x, y) || endsWithLabel(y, x);
  }
  if (aa && ab) return addressText(aa->address) == addressText(ab->address);
  if (aa && cb) return HostMatcher::cidrContains(cb->network, cb->prefix, aa->address);
  if (ca && ab) return HostMatcher::cidrContains(ca->network, ca->prefix, ab->address);
  return networksMeet(*ca, *cb);
}

std::vector<RuleContest> RuleContest::contests(const Rule& rule, const std::vector<Rule>& among, Date now,
                                               bool preferExactHost) {
  std::vector<Rule> kept;
  for (const Rule& other : among) {
    if (other.id == rule.id || !other.enabled || other.isExpired(now)) continue;
    if (!appsMayOverlap(rule.app, other.app) || !hostsMayOverlap(rule.host, other.host)) continue;
    if (rule.port && other.port && *rule.port != *other.port) continue;
    if (rule.transport && other.transport && *rule.transport != *other.transport) continue;
    kept.push_back(other);
  }
  std::vector<RuleContest> out;
  out.reserve(kept.size());
  for (Rule& other : sortedByPrecedence(std::move(kept), preferExactHost)) {
    const bool beats = rulePrecedes(rule, other, preferExactHost);
    std::string reason = beats ? reasonFor(rule, other, preferExactHost) : reasonFor(other, rule, preferExactHost);
    out.push_back(RuleContest{std::move(other), beats, std::move(reason)});
  }
  return out;
}

}  // namespace corvane
