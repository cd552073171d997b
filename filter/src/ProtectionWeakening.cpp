#include "corvane/filter/ProtectionWeakening.hpp"

#include <algorithm>
#include <functional>
#include <unordered_map>

namespace corvane {
namespace {

// How much a verdict holds back: an ask can still become an allow, a deny cannot.
int restrictiveness(Verdict verdict) {
  switch (verdict) {
    case Verdict::allow: return 0;
    case Verdict::ask: return 1;
    case Verdict::deny: return 2;
  }
  return 2;
}

bool sameConditions(const Rule& a, const Rule& b) {
  return a.app == b.app && a.host == b.host && a.port == b.port && a.transport == b.transport;
}

std::size_t conditionsHash(const Rule& rule) {
  std::size_t hash = std::hash<AppMatcher>{}(rule.app);
  const auto mix = [&hash](std::size_t value) { hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2); };
  mix(rule.host ? std::hash<HostMatcher>{}(*rule.host) : 0);
  mix(rule.port ? *rule.port + 1u : 0);
  mix(rule.transport ? static_cast<std::size_t>(*rule.transport) + 1 : 0);
  return hash;
}

// Whether `a` applies at least as long as `b`: no expiry is forever.
bool lastsAsLong(const Rule& a, const Rule& b) {
  if (!a.expiresAt) return true;
  if (!b.expiresAt) return false;
  return !(*a.expiresAt < *b.expiresAt);
}

bool active(const Rule& rule, Date now) { return rule.enabled && !rule.isExpired(now); }

// The active rules, filed by their conditions.
class ConditionIndex {
 public:
  ConditionIndex(const std::vector<Rule>& rules, Date now) {
    for (const Rule& rule : rules) {
      if (active(rule, now)) byConditions_[conditionsHash(rule)].push_back(&rule);
    }
  }
  // A rule with the conditions of `rule` for which `fits` holds.
  template <class Fits>
  bool any(const Rule& rule, Fits fits) const {
    const auto it = byConditions_.find(conditionsHash(rule));
    if (it == byConditions_.end()) return false;
    return std::any_of(it->second.begin(), it->second.end(),
                       [&](const Rule* other) { return sameConditions(*other, rule) && fits(*other); });
  }
  bool anyWithConditions(const Rule& rule) const {
    return any(rule, [](const Rule&) { return true; });
  }

 private:
  std::unordered_map<std::size_t, std::vector<const Rule*>> byConditions_;
};

template <class T>
bool addsAny(const std::vector<T>& inForce, const std::vector<T>& proposed) {
  return std::any_of(proposed.begin(), proposed.end(),
                     [&](const T& item) { return std::find(inForce.begin(), inForce.end(), item) == inForce.end(); });
}

template <class T>
bool addsAny(const std::set<T>& inForce, const std::set<T>& proposed) {
  return std::any_of(proposed.begin(), proposed.end(), [&](const T& item) { return !inForce.contains(item); });
}

bool isBlock(const InspectorRule& rule) { return rule.action.as<InspectorRuleAction::Block>() != nullptr; }

bool sameRuleButTitle(const InspectorRule& a, const InspectorRule& b) {
  InspectorRule renamed = b;
  renamed.title = a.title;
  return a == renamed;
}

// The enabled rules proposed must be those in force, in order, with only rules that do not block
// left out: rules apply top to bottom and may answer, redirect or rewrite what a program exchanges.
bool inspectorRulesWeaken(const std::vector<InspectorRule>& inForce, const std::vector<InspectorRule>& proposed) {
  std::vector<const InspectorRule*> kept;
  for (const InspectorRule& rule : inForce) {
    if (rule.enabled) kept.push_back(&rule);
  }
  std::size_t next = 0;
  for (const InspectorRule& rule : proposed) {
    if (!rule.enabled) continue;
    while (next < kept.size() && !sameRuleButTitle(*kept[next], rule)) {
      if (isBlock(*kept[next])) return true;
      ++next;
    }
    if (next == kept.size()) return true;
    ++next;
  }
  for (; next < kept.size(); ++next) {
    if (isBlock(*kept[next])) return true;
  }
  return false;
}

std::optional<std::string> inspectorWeakening(const InspectorSettings& inForce, const InspectorSettings& proposed) {
  if (!inForce.enabled && proposed.enabled) return "the Inspector is turned on";
  if (addsAny(inForce.apps, proposed.apps)) return "the Inspector watches more programs";
  if (addsAny(inForce.ports, proposed.ports) || addsAny(inForce.rawPorts, proposed.rawPorts)) {
    return "the Inspector watches more ports";
  }
  // An empty host list watches every host.
  if (!inForce.hosts.empty() && (proposed.hosts.empty() || addsAny(inForce.hosts, proposed.hosts))) {
    return "the Inspector watches more hosts";
  }
  if (addsAny(proposed.userExclusions, inForce.userExclusions)) return "the Inspector decrypts hosts it left alone";
  if (!inForce.decryptTLS && proposed.decryptTLS) return "the Inspector decrypts TLS";
  if (!inForce.unsecure && proposed.unsecure) return "the Inspector leaves out its built-in exclusions";
  if (inspectorRulesWeaken(inForce.rules, proposed.rules)) return "the Inspector's rules change what programs exchange";
  return std::nullopt;
}

bool lockInForce(const std::optional<Date>& until, Date now) { return until && *until > now; }

}  // namespace

std::optional<std::string> rulesWeakening(const std::vector<Rule>& inForce, const std::vector<Rule>& proposed,
                                          Date now) {
  const ConditionIndex before(inForce, now);
  const ConditionIndex after(proposed, now);
  for (const Rule& rule : proposed) {
    if (!active(rule, now) || rule.action == Verdict::deny) continue;
    const bool covered = before.any(rule, [&](const Rule& old) {
      return restrictiveness(old.action) <= restrictiveness(rule.action) && lastsAsLong(old, rule);
    });
    if (covered) continue;
    if (!before.anyWithConditions(rule)) {
      return rule.action == Verdict::allow ? "an allow rule is added or widened" : "an ask rule is added or widened";
    }
    return "a rule is loosened to " + std::string(text(rule.action)) + " or made to last longer";
  }
  for (const Rule& rule : inForce) {
    if (!active(rule, now) || rule.action == Verdict::allow) continue;
    const bool kept = after.any(rule, [&](const Rule& next) {
      return restrictiveness(next.action) >= restrictiveness(rule.action) && lastsAsLong(next, rule);
    });
    if (!kept) return "a " + std::string(text(rule.action)) + " rule is removed, turned off, loosened or shortened";
  }
  return std::nullopt;
}

std::optional<std::string> sessionRuleWeakening(const Rule& rule, Date now) {
  if (!active(rule, now) || rule.action == Verdict::deny) return std::nullopt;
  return rule.action == Verdict::allow ? "a session rule allows" : "a session rule asks";
}

std::optional<std::string> settingsWeakening(const FilterSettings& inForce, const FilterSettings& proposed, Date now) {
  if (restrictiveness(proposed.defaultVerdict) < restrictiveness(inForce.defaultVerdict)) {
    return "the default verdict becomes " + std::string(text(proposed.defaultVerdict));
  }
  if (inForce.networkLock && !proposed.networkLock) return "the network cutoff is turned off";
  if (inForce.travelMode && !proposed.travelMode) return "the network lock is turned off";
  if (inForce.killSwitchActive && !proposed.killSwitchActive) return "the kill switch is turned off";
  if (addsAny(inForce.vpnServerEndpoints, proposed.vpnServerEndpoints) ||
      addsAny(inForce.vpnClients, proposed.vpnClients)) {
    return "the kill switch exempts more";
  }
  if (lockInForce(inForce.updateLockUntil, now) &&
      (!proposed.updateLockUntil || *proposed.updateLockUntil < *inForce.updateLockUntil)) {
    return "the update lock ends sooner";
  }
  if (inForce.blockTrackers && !proposed.blockTrackers) return "tracker blocking is turned off";
  if (inForce.blockInbound && !proposed.blockInbound) return "inbound blocking is turned off";
  if (inForce.crashResponse == CrashResponse::block && proposed.crashResponse != CrashResponse::block) {
    return "connections stay open while the application is down";
  }
  if (!inForce.allowAppleSystem && proposed.allowAppleSystem) return "the system's own programs pass unasked";
  // Which rule wins changes with it, so a deny may lose to an allow.
  if (inForce.preferExactHost != proposed.preferExactHost) return "the order in which rules win changes";
  if (!inForce.answerPromptsFromCLI && proposed.answerPromptsFromCLI) return "corvanectl may answer prompts";
  if (!inForce.inspectorFromCLI && proposed.inspectorFromCLI) return "corvanectl may change the Inspector";
  return inspectorWeakening(inForce.inspector, proposed.inspector);
}

std::optional<std::string> authorityActionWeakening(std::string_view action) {
  if (action == "create") return "the Inspector's certificate authority is created";
  if (action == "export") return "the Inspector's certificate authority is exported";
  return std::nullopt;
}

}  // namespace corvane
