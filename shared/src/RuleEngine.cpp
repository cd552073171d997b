#include "corvane/RuleEngine.hpp"

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "corvane/HostnameCache.hpp"
#include "corvane/IPAddress.hpp"
#include "corvane/IPNetwork.hpp"
#include "corvane/platform/Unicode.hpp"

namespace corvane {
namespace {

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// A rule's or a flow's address: numeric (IPv4-mapped stored as IPv4) or, failing that, lower-cased text.
using CompiledAddress = std::variant<IPAddress, std::string>;

struct CompiledAddressHash {
  std::size_t operator()(const CompiledAddress& a) const noexcept {
    if (const IPAddress* ip = std::get_if<IPAddress>(&a)) return std::hash<IPAddress>{}(*ip);
    return std::hash<std::string>{}(std::get<std::string>(a)) ^ 0x51ED27F1ULL;
  }
};

CompiledAddress compileAddress(std::string_view text) {
  if (auto parsed = IPAddress::parse(text)) return parsed->unmapped();
  return lowercased(text);
}

struct HostNever {};
struct HostExact {
  std::string name;
};
struct HostSuffix {
  std::string dotted;  // "." + the normalised domain
};
struct HostAddress {
  CompiledAddress address;
};
struct HostNetwork {
  IPNetwork network;
};
using CompiledHost = std::variant<HostNever, HostExact, HostSuffix, HostAddress, HostNetwork>;

struct CompiledRule {
  const Rule* rule = nullptr;
  std::int64_t index = 0;
  std::optional<Date> expiresAt;
  const std::string* teamIdentifier = nullptr;
  const std::string* signingPrefix = nullptr;
  std::optional<CompiledHost> host;
  std::optional<std::uint16_t> port;
  std::optional<TransportProtocol> transport;
  HostPrecision hostPrecision;
  std::int64_t specificity = 0;
  std::int64_t actionRank = 0;
};

struct RuleBucket {
  std::unordered_map<std::string, std::vector<CompiledRule>, StringHash, std::equal_to<>> byExactHost;
  std::unordered_map<CompiledAddress, std::vector<CompiledRule>, CompiledAddressHash> byAddress;
  std::vector<CompiledRule> others;
};

std::int64_t actionRank(Verdict action) {
  switch (action) {
    case Verdict::deny: return 2;
    case Verdict::allow: return 1;
    case Verdict::ask: return 0;
  }
  return 0;
}

CompiledHost compileHost(const HostMatcher& host) {
  return std::visit(
      [](const auto& m) -> CompiledHost {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, HostMatcher::Exact>) {
          if (auto n = HostnameCache::normalized(m.host)) return HostExact{std::move(*n)};
          return HostNever{};
        } else if constexpr (std::is_same_v<T, HostMatcher::Suffix>) {
          if (auto n = HostnameCache::normalized(m.domain)) return HostSuffix{"." + *n};
          return HostNever{};
        } else if constexpr (std::is_same_v<T, HostMatcher::Address>) {
          return HostAddress{compileAddress(m.address)};
        } else {
          if (auto net = IPNetwork::make(m.network, m.prefix)) return HostNetwork{*net};
          return HostNever{};
        }
      },
      host.value);
}

// Ranks computed from a rule alone, shared by compilation and outranks().
struct Ranks {
  HostPrecision precision;
  std::int64_t specificity;
  std::int64_t action;
};

Ranks ranksOf(const Rule& rule) { return {rule.hostPrecision(), rule.specificity(), actionRank(rule.action)}; }

// Keys 1 to 5 of the winner order: is `a` better than `b`?
bool better(const Ranks& ra, const Rule& a, const Ranks& rb, const Rule& b, bool preferExactHost) {
  if (preferExactHost && ra.precision != rb.precision) return ra.precision > rb.precision;
  if (ra.specificity != rb.specificity) return ra.specificity > rb.specificity;
  if (ra.action != rb.action) return ra.action > rb.action;
  if (a.createdAt != b.createdAt) return a.createdAt < b.createdAt;
  // Byte order of the identifier equals the order of its upper-case hex text.
  return a.id.bytes < b.id.bytes;
}

struct CompiledFlow {
  const AppIdentity* app;
  std::optional<std::string> hostname;
  CompiledAddress address;
  std::uint16_t port;
  TransportProtocol transport;
  Date moment;
};

bool candidateMatches(const CompiledRule& c, const CompiledFlow& flow) {
  if (c.expiresAt && !(*c.expiresAt > flow.moment)) return false;
  if (c.teamIdentifier && (!flow.app->teamIdentifier || *flow.app->teamIdentifier != *c.teamIdentifier)) return false;
  if (c.signingPrefix && (!flow.app->signingIdentifier || !flow.app->signingIdentifier->starts_with(*c.signingPrefix))) {
    return false;
  }
  if (c.port && *c.port != flow.port) return false;
  if (c.transport && *c.transport != flow.transport) return false;
  if (!c.host) return true;
  return std::visit(
      [&](const auto& h) -> bool {
        using T = std::decay_t<decltype(h)>;
        if constexpr (std::is_same_v<T, HostNever>) {
          return false;
        } else if constexpr (std::is_same_v<T, HostExact>) {
          return flow.hostname && *flow.hostname == h.name;
        } else if constexpr (std::is_same_v<T, HostSuffix>) {
          return flow.hostname && flow.hostname->size() >= h.dotted.size() &&
                 std::memcmp(flow.hostname->data() + flow.hostname->size() - h.dotted.size(), h.dotted.data(),
                             h.dotted.size()) == 0;
        } else if constexpr (std::is_same_v<T, HostAddress>) {
          return flow.address == h.address;
        } else {
          const IPAddress* ip = std::get_if<IPAddress>(&flow.address);
          return ip && h.network.contains(*ip);
        }
      },
      *c.host);
}

}  // namespace

struct CompiledRuleSet {
  std::vector<Rule> rules;
  std::unordered_map<std::string, RuleBucket, StringHash, std::equal_to<>> bySigningIdentifier;
  std::unordered_map<std::string, RuleBucket, StringHash, std::equal_to<>> byPath;
  RuleBucket anyApp;
  RuleBucket bySigningPrefix;
};

namespace {

void file(RuleBucket& bucket, CompiledRule compiled) {
  if (compiled.host) {
    if (const auto* exact = std::get_if<HostExact>(&*compiled.host)) {
      bucket.byExactHost[exact->name].push_back(std::move(compiled));
      return;
    }
    if (const auto* address = std::get_if<HostAddress>(&*compiled.host)) {
      bucket.byAddress[address->address].push_back(std::move(compiled));
      return;
    }
  }
  bucket.others.push_back(std::move(compiled));
}

std::shared_ptr<const CompiledRuleSet> compile(std::vector<Rule> rules) {
  auto set = std::make_shared<CompiledRuleSet>();
  set->rules = std::move(rules);
  for (std::size_t i = 0; i < set->rules.size(); ++i) {
    const Rule& rule = set->rules[i];
    if (!rule.enabled) continue;
    CompiledRule c;
    c.rule = &rule;
    c.index = static_cast<std::int64_t>(i);
    c.expiresAt = rule.expiresAt;
    if (rule.host) c.host = compileHost(*rule.host);
    c.port = rule.port;
    c.transport = rule.transport;
    const Ranks ranks = ranksOf(rule);
    c.hostPrecision = ranks.precision;
    c.specificity = ranks.specificity;
    c.actionRank = ranks.action;
    if (const auto* s = rule.app.as<AppMatcher::Signed>()) {
      if (s->teamIdentifier) c.teamIdentifier = &*s->teamIdentifier;
      file(set->bySigningIdentifier[s->identifier], std::move(c));
    } else if (const auto* p = rule.app.as<AppMatcher::Path>()) {
      file(set->byPath[p->path], std::move(c));
    } else if (const auto* prefix = rule.app.as<AppMatcher::SignedPrefix>()) {
      c.signingPrefix = &prefix->prefix;
      file(set->bySigningPrefix, std::move(c));
    } else {
      file(set->anyApp, std::move(c));
    }
  }
  return set;
}

class WinnerSelection {
 public:
  explicit WinnerSelection(bool preferExactHost) : preferExactHost_(preferExactHost) {}

  void offer(const CompiledRule& c) {
    if (!best_) {
      best_ = &c;
      return;
    }
    const Ranks rc{c.hostPrecision, c.specificity, c.actionRank};
    const Ranks rb{best_->hostPrecision, best_->specificity, best_->actionRank};
    if (better(rc, *c.rule, rb, *best_->rule, preferExactHost_) ||
        (c.index < best_->index && !better(rb, *best_->rule, rc, *c.rule, preferExactHost_))) {
      best_ = &c;
    }
  }

  const CompiledRule* best() const { return best_; }

 private:
  bool preferExactHost_;
  const CompiledRule* best_ = nullptr;
};

void visit(const RuleBucket& bucket, const CompiledFlow& flow, WinnerSelection& winner) {
  auto scan = [&](const std::vector<CompiledRule>& list) {
    for (const CompiledRule& c : list) {
      if (candidateMatches(c, flow)) winner.offer(c);
    }
  };
  if (flow.hostname && !bucket.byExactHost.empty()) {
    auto it = bucket.byExactHost.find(*flow.hostname);
    if (it != bucket.byExactHost.end()) scan(it->second);
  }
  if (!bucket.byAddress.empty()) {
    auto it = bucket.byAddress.find(flow.address);
    if (it != bucket.byAddress.end()) scan(it->second);
  }
  scan(bucket.others);
}

}  // namespace

RuleEngine::RuleEngine() : RuleEngine({}, Verdict::allow, true) {}

RuleEngine::RuleEngine(std::vector<Rule> rules, Verdict defaultVerdict, bool preferExactHost)
    : compiled_(compile(std::move(rules))), defaultVerdict_(defaultVerdict), preferExactHost_(preferExactHost) {}

const std::vector<Rule>& RuleEngine::rules() const { return compiled_->rules; }

RuleDecision RuleEngine::decide(const AppIdentity& app, const RemoteEndpoint& remote, TransportProtocol transport,
                                Date moment) const {
  return decide(app, remote, transport, moment, defaultVerdict_, preferExactHost_);
}

RuleDecision RuleEngine::decide(const AppIdentity& app, const RemoteEndpoint& remote, TransportProtocol transport,
                                Date moment, Verdict defaultVerdict, bool preferExactHost) const {
  const CompiledRuleSet& set = *compiled_;
  CompiledFlow flow{&app,
                    remote.hostname ? HostnameCache::normalized(*remote.hostname) : std::nullopt,
                    compileAddress(remote.address),
                    remote.port,
                    transport,
                    moment};
  WinnerSelection winner(preferExactHost);
  if (app.signingIdentifier) {
    if (!set.bySigningIdentifier.empty()) {
      auto it = set.bySigningIdentifier.find(*app.signingIdentifier);
      if (it != set.bySigningIdentifier.end()) visit(it->second, flow, winner);
    }
    visit(set.bySigningPrefix, flow, winner);
  }
  if (!set.byPath.empty()) {
    auto it = set.byPath.find(app.path);
    if (it != set.byPath.end()) visit(it->second, flow, winner);
  }
  visit(set.anyApp, flow, winner);
  if (const CompiledRule* best = winner.best()) return {best->rule->action, best->rule};
  return {defaultVerdict, nullptr};
}

bool RuleEngine::outranks(const Rule& a, const Rule& b, bool preferExactHost) {
  return better(ranksOf(a), a, ranksOf(b), b, preferExactHost);
}

}  // namespace corvane
