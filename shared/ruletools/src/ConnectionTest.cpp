#include "corvane/shared/ruletools/ConnectionTest.hpp"

#include <algorithm>
#include <numeric>

#include "corvane/platform/helpers/Unicode.hpp"
#include "corvane/shared/records/HostnameNormalization.hpp"
#include "corvane/shared/records/IPAddress.hpp"
#include "corvane/shared/rules/RuleLabels.hpp"
#include "corvane/shared/ruletools/RuleContest.hpp"

namespace corvane {
namespace {

using Candidate = ConnectionTest::Candidate;
using Outcome = Candidate::Outcome;

// The part of a rule's conditions that fails for the endpoint, if any.
std::optional<const char*> failedPart(const Rule& rule, const RemoteEndpoint& remote, TransportProtocol transport) {
  if (rule.host && !rule.host->matches(remote)) return "host";
  if (rule.port && *rule.port != remote.port) return "port";
  if (rule.transport && *rule.transport != transport) return "protocol";
  return std::nullopt;
}

bool namesOneHost(const Rule& rule) {
  return rule.host && (rule.host->as<HostMatcher::Exact>() || rule.host->as<HostMatcher::Address>());
}

}  // namespace

RemoteEndpoint ConnectionTest::Probe::endpoint() const {
  const std::string_view text = trimmingSpacesAndTabs(host);
  if (std::optional<IPAddress> address = IPAddress::parse(text)) {
    return RemoteEndpoint{address->unmapped().description(), port, std::nullopt};
  }
  if (text.empty()) return RemoteEndpoint{"", port, std::nullopt};
  std::optional<std::string> name = normalizedHostname(text);
  return RemoteEndpoint{"", port, name ? std::move(*name) : lowercased(text)};
}

ConnectionTest::Result ConnectionTest::run(const Probe& probe, const std::vector<Rule>& rules,
                                           const RuleEngineSettings& settings, Date now) {
  Result result;
  result.remote = probe.endpoint();

  // Organisation rules are not part of the explanation; the builder gives the user tier its
  // restricted default (deny while Network Lock or Travel Mode is on).
  const TieredRuleEngine engine = makeRuleEngine({}, rules, settings);
  const RuleDecision decision = engine.user.decide(probe.app, result.remote, probe.transport, now);
  result.engineVerdict = decision.verdict;
  // The winner by its position in the engine's copy of the list, so that rules sharing an id stay apart.
  std::optional<std::size_t> winnerIndex;
  if (decision.rule) {
    result.matched = *decision.rule;
    winnerIndex = static_cast<std::size_t>(decision.rule - engine.user.rules().data());
  }

  if (settings.networkLock) {
    result.verdict = Verdict::deny;
    result.override = Override::networkLock;
  } else if (settings.travelMode && result.engineVerdict == Verdict::ask) {
    result.verdict = Verdict::deny;
    result.override = Override::travelMode;
  } else {
    result.verdict = result.engineVerdict;
  }

  std::vector<std::size_t> order(rules.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return rulePrecedes(rules[a], rules[b], settings.preferExactHost);
  });

  std::vector<Candidate> winners, losers, misses, inactive;
  for (std::size_t index : order) {
    const Rule& rule = rules[index];
    if (!rule.app.matches(probe.app)) continue;
    if (!rule.enabled || rule.isExpired(now)) {
      inactive.push_back({rule, Outcome::inactive, rule.isExpired(now) ? "Expired" : "Disabled"});
      continue;
    }
    if (std::optional<const char*> part = failedPart(rule, result.remote, probe.transport)) {
      misses.push_back({rule, Outcome::misses, std::string("App matches, ") + *part + " does not"});
      continue;
    }
    if (index == winnerIndex) {
      std::string reason = settings.preferExactHost && namesOneHost(rule)
                               ? "Wins, exact host"
                               : "Wins, specificity " + std::to_string(rule.specificity());
      winners.push_back({rule, Outcome::wins, std::move(reason)});
    } else if (result.matched) {
      losers.push_back(
          {rule, Outcome::loses, "Loses, " + RuleContest::reasonFor(*result.matched, rule, settings.preferExactHost)});
    }
  }
  for (auto* group : {&winners, &losers, &misses, &inactive}) {
    std::move(group->begin(), group->end(), std::back_inserter(result.candidates));
  }
  return result;
}

std::string ConnectionTest::Result::summary() const {
  if (override == Override::networkLock) return "Network Lock is on, so this connection is cut whatever the rules say.";
  const std::string verdictText(verdictWord(engineVerdict));
  std::string sentence;
  if (!matched) {
    sentence = "No rule matches, so the default verdict " + verdictText + " applies.";
  } else {
    const auto losers = std::count_if(candidates.begin(), candidates.end(),
                                      [](const Candidate& c) { return c.outcome == Outcome::loses; });
    const std::string score = std::to_string(matched->specificity());
    if (losers > 0) {
      sentence = std::to_string(losers + 1) + " rules match. The winner has specificity " + score +
                 " and decides: " + verdictText + ".";
    } else {
      sentence = "Only one rule matches, specificity " + score + ", so it decides: " + verdictText + ".";
    }
  }
  if (override == Override::travelMode) sentence += " Travel Mode turns that into Deny.";
  return sentence;
}

}  // namespace corvane
