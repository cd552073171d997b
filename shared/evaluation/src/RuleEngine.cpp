#include "corvane/shared/evaluation/RuleEngine.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "corvane/platform/helpers/Unicode.hpp"
#include "corvane/shared/records/HostnameNormalization.hpp"
#include "corvane/shared/records/IPAddress.hpp"
#include "corvane/shared/records/IPNetwork.hpp"

namespace corvane {
namespace {

// A text with its hash computed once, so one flow's host name is hashed once for all the buckets
// it visits.
struct HashedText {
  std::string_view text;
  std::size_t hash;
  explicit HashedText(std::string_view t) : text(t), hash(std::hash<std::string_view>{}(t)) {}
};

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  std::size_t operator()(const HashedText& h) const noexcept { return h.hash; }
};

struct StringEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
  bool operator()(const HashedText& a, std::string_view b) const noexcept { return a.text == b; }
  bool operator()(std::string_view a, const HashedText& b) const noexcept { return a == b.text; }
};

template <class V>
using TextMap = std::unordered_map<std::string, V, StringHash, StringEqual>;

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
  std::optional<CompiledHost> host;
  std::optional<std::uint16_t> port;
  std::optional<TransportProtocol> transport;
  HostPrecision hostPrecision;
  std::int64_t specificity = 0;
  std::int64_t actionRank = 0;
  // specificity and action rank in one ordered number, and the same led by the host precision.
  std::uint64_t rank = 0;
  std::uint64_t rankWithPrecision = 0;
};

// Orders like (level, depth, specificity, action): level 0-2 and depth clamped to 2^32 - 1 leave
// room for specificity 0-7 and action 0-2 in the low bits.
void packRanks(CompiledRule& c) {
  c.rank = static_cast<std::uint64_t>(c.specificity) << 2 | static_cast<std::uint64_t>(c.actionRank);
  const auto level = static_cast<std::uint64_t>(std::clamp<std::int64_t>(c.hostPrecision.level, 0, 3));
  const auto depth = static_cast<std::uint64_t>(std::clamp<std::int64_t>(c.hostPrecision.depth, 0, 0xFFFFFFFF));
  c.rankWithPrecision = level << 40 | depth << 8 | c.rank;
}

// Suffix lists longer than this are also indexed by suffix, so a flow looks up its host's parent
// domains instead of testing every suffix rule.
constexpr std::size_t kSuffixIndexThreshold = 8;

// A bucket with no more rules than this keeps them in one flat list: scanning a few contiguous
// rules costs less than the map look-ups and the memory they touch.
constexpr std::size_t kFlatBucketLimit = 12;

struct RuleBucket {
  // Every rule while the bucket is small; empty once the rules are spread over the lists below.
  std::vector<CompiledRule> flat;
  TextMap<std::vector<CompiledRule>> byExactHost;
  std::unordered_map<CompiledAddress, std::vector<CompiledRule>, CompiledAddressHash> byAddress;
  // The remaining rules, split by host kind; rules whose host can never match are dropped.
  std::vector<CompiledRule> suffixes;
  TextMap<std::vector<CompiledRule>> bySuffix;  // filled only past the threshold
  // The lengths of the suffixes in bySuffix (bit n: length n; bit 63: 63 or more), so a flow
  // looks up only its parent domains of a length some rule names.
  std::uint64_t suffixLengths = 0;
  std::vector<CompiledRule> networks;
  std::vector<CompiledRule> anyHost;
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
          if (auto n = normalizedHostname(m.host)) return HostExact{std::move(*n)};
          return HostNever{};
        } else if constexpr (std::is_same_v<T, HostMatcher::Suffix>) {
          if (auto n = normalizedHostname(m.domain)) return HostSuffix{"." + *n};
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

// The flow's host name as the rules' names are kept (normalizedHostname): a view of the remote's
// own text when it is already so (lower-case ASCII), else of `storage`.
struct FlowHostname {
  std::optional<std::string_view> name;
  std::string storage;

  explicit FlowHostname(const std::optional<std::string>& host) {
    if (!host) return;
    std::string_view text = *host;
    const bool plain = std::none_of(text.begin(), text.end(), [](char c) {
      const auto byte = static_cast<unsigned char>(c);
      return byte >= 0x80 || (c >= 'A' && c <= 'Z');
    });
    if (!plain) {
      if (std::optional<std::string> normal = normalizedHostname(text)) {
        storage = std::move(*normal);
        name = storage;
      }
      return;
    }
    if (text.ends_with('.')) text.remove_suffix(1);
    if (text.empty() || text.starts_with('.') || text.ends_with('.') || text.find("..") != std::string_view::npos) {
      return;
    }
    name = text;
  }
  FlowHostname(const FlowHostname&) = delete;
  FlowHostname& operator=(const FlowHostname&) = delete;
};

struct CompiledFlow {
  const AppIdentity* app;
  std::optional<std::string_view> hostname;
  std::optional<HashedText> hashedHostname;
  CompiledAddress address;
  std::uint16_t port;
  TransportProtocol transport;
  Date moment;
};

bool candidateMatches(const CompiledRule& c, const CompiledFlow& flow) {
  if (c.expiresAt && !(*c.expiresAt > flow.moment)) return false;
  if (c.teamIdentifier && (!flow.app->teamIdentifier || *flow.app->teamIdentifier != *c.teamIdentifier)) return false;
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
  TextMap<RuleBucket> bySigningIdentifier;
  TextMap<RuleBucket> byPath;
  RuleBucket anyApp;
  // Signing-prefix rules, grouped by prefix and the prefixes by length, so a flow tries one lookup
  // per distinct prefix length instead of testing every prefix.
  std::vector<std::pair<std::size_t, TextMap<RuleBucket>>> bySigningPrefix;
  // The exact-host preference the lists are in winner order for; a decision with the other one
  // scans each list whole.
  bool sortedForExactHost = true;
};

namespace {

void file(RuleBucket& bucket, CompiledRule compiled) {
  // HostNever: such a rule never matches, so it is not filed at all.
  if (compiled.host && std::holds_alternative<HostNever>(*compiled.host)) return;
  bucket.flat.push_back(std::move(compiled));
}

void spread(RuleBucket& bucket, CompiledRule compiled) {
  if (!compiled.host) {
    bucket.anyHost.push_back(std::move(compiled));
    return;
  }
  std::visit(
      [&](const auto& h) {
        using T = std::decay_t<decltype(h)>;
        if constexpr (std::is_same_v<T, HostExact>)
          bucket.byExactHost[h.name].push_back(compiled);
        else if constexpr (std::is_same_v<T, HostAddress>)
          bucket.byAddress[h.address].push_back(compiled);
        else if constexpr (std::is_same_v<T, HostSuffix>)
          bucket.suffixes.push_back(compiled);
        else if constexpr (std::is_same_v<T, HostNetwork>)
          bucket.networks.push_back(compiled);
      },
      *compiled.host);
}

std::uint64_t lengthBit(std::size_t length) { return std::uint64_t{1} << std::min<std::size_t>(length, 63); }

// The winner order: whether `a` wins over `b` when both match (the earlier rule on a full tie).
bool winsOver(const CompiledRule& a, const CompiledRule& b, bool preferExactHost) {
  const std::uint64_t ka = preferExactHost ? a.rankWithPrecision : a.rank;
  const std::uint64_t kb = preferExactHost ? b.rankWithPrecision : b.rank;
  if (ka != kb) return ka > kb;
  const Ranks ra{a.hostPrecision, a.specificity, a.actionRank};
  const Ranks rb{b.hostPrecision, b.specificity, b.actionRank};
  return better(ra, *a.rule, rb, *b.rule, preferExactHost) ||
         (a.index < b.index && !better(rb, *b.rule, ra, *a.rule, preferExactHost));
}

// Every list in winner order, so that a scan ends at its first matching rule.
void sortForWinner(std::vector<CompiledRule>& list, bool preferExactHost) {
  std::sort(list.begin(), list.end(),
            [&](const CompiledRule& a, const CompiledRule& b) { return winsOver(a, b, preferExactHost); });
}

// Once all rules are filed: large buckets spread their rules by host kind and index them, and
// every list is put in winner order.
void finish(RuleBucket& bucket, bool preferExactHost) {
  if (bucket.flat.size() <= kFlatBucketLimit) {
    sortForWinner(bucket.flat, preferExactHost);
    return;
  }
  std::vector<CompiledRule> all = std::move(bucket.flat);
  bucket.flat.clear();
  for (CompiledRule& c : all) spread(bucket, std::move(c));
  sortForWinner(bucket.suffixes, preferExactHost);
  sortForWinner(bucket.networks, preferExactHost);
  sortForWinner(bucket.anyHost, preferExactHost);
  for (auto& [host, list] : bucket.byExactHost) sortForWinner(list, preferExactHost);
  for (auto& [address, list] : bucket.byAddress) sortForWinner(list, preferExactHost);
  if (bucket.suffixes.size() <= kSuffixIndexThreshold) return;
  for (const CompiledRule& c : bucket.suffixes) {
    const std::string& dotted = std::get<HostSuffix>(*c.host).dotted;
    bucket.bySuffix[dotted].push_back(c);
    bucket.suffixLengths |= lengthBit(dotted.size());
  }
}

std::shared_ptr<const CompiledRuleSet> compile(std::vector<Rule> rules, bool preferExactHost) {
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
    packRanks(c);
    if (const auto* s = rule.app.as<AppMatcher::Signed>()) {
      if (s->teamIdentifier) c.teamIdentifier = &*s->teamIdentifier;
      file(set->bySigningIdentifier[s->identifier], std::move(c));
    } else if (const auto* p = rule.app.as<AppMatcher::Path>()) {
      file(set->byPath[p->path], std::move(c));
    } else if (const auto* prefix = rule.app.as<AppMatcher::SignedPrefix>()) {
      // The prefix is tested by the bucket's lookup, not per rule.
      const std::size_t length = prefix->prefix.size();
      auto group = std::find_if(set->bySigningPrefix.begin(), set->bySigningPrefix.end(),
                                [&](const auto& g) { return g.first == length; });
      if (group == set->bySigningPrefix.end()) {
        set->bySigningPrefix.emplace_back(length, TextMap<RuleBucket>{});
        group = std::prev(set->bySigningPrefix.end());
      }
      file(group->second[prefix->prefix], std::move(c));
    } else {
      file(set->anyApp, std::move(c));
    }
  }
  for (auto& [key, bucket] : set->bySigningIdentifier) finish(bucket, preferExactHost);
  for (auto& [key, bucket] : set->byPath) finish(bucket, preferExactHost);
  for (auto& [length, group] : set->bySigningPrefix) {
    for (auto& [key, bucket] : group) finish(bucket, preferExactHost);
  }
  finish(set->anyApp, preferExactHost);
  set->sortedForExactHost = preferExactHost;
  return set;
}

class WinnerSelection {
 public:
  // `sorted`: the lists offered are in this selection's winner order.
  WinnerSelection(bool preferExactHost, bool sorted) : preferExactHost_(preferExactHost), sorted_(sorted) {}

  void offer(const CompiledRule& c) {
    if (!best_ || winsOver(c, *best_, preferExactHost_)) best_ = &c;
  }

  // Offers the list's best matching rule. In winner order a list holds nothing better than its
  // first rule, so it is skipped when that one cannot win, and the scan ends at its first match.
  template <class Matches>
  void offerBest(const std::vector<CompiledRule>& list, Matches&& matches) {
    if (list.empty()) return;
    if (sorted_) {
      if (best_ && !winsOver(list.front(), *best_, preferExactHost_)) return;
      for (const CompiledRule& c : list) {
        if (matches(c)) {
          offer(c);
          return;
        }
      }
      return;
    }
    for (const CompiledRule& c : list) {
      if (matches(c)) offer(c);
    }
  }

  const CompiledRule* best() const { return best_; }

 private:
  bool preferExactHost_;
  bool sorted_;
  const CompiledRule* best_ = nullptr;
};

void visit(const RuleBucket& bucket, const CompiledFlow& flow, WinnerSelection& winner) {
  auto scan = [&](const std::vector<CompiledRule>& list) {
    winner.offerBest(list, [&](const CompiledRule& c) { return candidateMatches(c, flow); });
  };
  if (!bucket.flat.empty()) {
    scan(bucket.flat);
    return;
  }
  if (flow.hashedHostname && !bucket.byExactHost.empty()) {
    auto it = bucket.byExactHost.find(*flow.hashedHostname);
    if (it != bucket.byExactHost.end()) scan(it->second);
  }
  if (!bucket.byAddress.empty()) {
    auto it = bucket.byAddress.find(flow.address);
    if (it != bucket.byAddress.end()) scan(it->second);
  }
  if (flow.hostname && !bucket.suffixes.empty()) {
    if (bucket.bySuffix.empty()) {
      scan(bucket.suffixes);
    } else {
      // The host's parent-domain suffixes (".b.c" of "a.b.c"), of the lengths the index holds.
      const std::string_view host = *flow.hostname;
      for (std::size_t dot = host.find('.'); dot != std::string_view::npos; dot = host.find('.', dot + 1)) {
        const std::string_view suffix = host.substr(dot);
        if (!(bucket.suffixLengths & lengthBit(suffix.size()))) continue;
        auto it = bucket.bySuffix.find(HashedText(suffix));
        if (it != bucket.bySuffix.end()) scan(it->second);
      }
    }
  }
  scan(bucket.networks);
  scan(bucket.anyHost);
}

}  // namespace

RuleEngine::RuleEngine() : RuleEngine({}, Verdict::allow, true) {}

RuleEngine::RuleEngine(std::vector<Rule> rules, Verdict defaultVerdict, bool preferExactHost)
    : compiled_(compile(std::move(rules), preferExactHost)),
      defaultVerdict_(defaultVerdict),
      preferExactHost_(preferExactHost) {}

const std::vector<Rule>& RuleEngine::rules() const { return compiled_->rules; }

RuleDecision RuleEngine::decide(const AppIdentity& app, const RemoteEndpoint& remote, TransportProtocol transport,
                                Date moment) const {
  return decide(app, remote, transport, moment, defaultVerdict_, preferExactHost_);
}

RuleDecision RuleEngine::decide(const AppIdentity& app, const RemoteEndpoint& remote, TransportProtocol transport,
                                Date moment, Verdict defaultVerdict, bool preferExactHost) const {
  const CompiledRuleSet& set = *compiled_;
  const FlowHostname hostname(remote.hostname);
  CompiledFlow flow{&app, hostname.name, std::nullopt, compileAddress(remote.address), remote.port, transport, moment};
  if (flow.hostname) flow.hashedHostname.emplace(*flow.hostname);
  WinnerSelection winner(preferExactHost, preferExactHost == set.sortedForExactHost);
  if (app.signingIdentifier) {
    if (!set.bySigningIdentifier.empty()) {
      auto it = set.bySigningIdentifier.find(*app.signingIdentifier);
      if (it != set.bySigningIdentifier.end()) visit(it->second, flow, winner);
    }
    const std::string& identifier = *app.signingIdentifier;
    for (const auto& [length, group] : set.bySigningPrefix) {
      if (length > identifier.size()) continue;
      auto it = group.find(std::string_view(identifier).substr(0, length));
      if (it != group.end()) visit(it->second, flow, winner);
    }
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
