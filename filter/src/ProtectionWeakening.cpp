#include "corvane/filter/ProtectionWeakening.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <unordered_map>

#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/platform/helpers/Sha256.hpp"
#include "corvane/shared/blocklist/BlocklistIndexInstaller.hpp"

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

// The entry that counts for a port and transport: the first.
const InboundBlockList::Entry* firstBlock(const InboundBlockList& list, std::uint16_t port, TransportProtocol proto) {
  const auto it = std::find_if(list.entries.begin(), list.entries.end(), [&](const InboundBlockList::Entry& entry) {
    return entry.port == port && entry.proto == proto;
  });
  return it == list.entries.end() ? nullptr : &*it;
}

std::uint64_t littleEndian64(const std::uint8_t* bytes) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

std::uint32_t littleEndian32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The hashes that answer for a tracker state, ascending: the index's table while it holds
// hashes (read in place), else the plain list's names hashed as the index hashes them.
class AnsweringHashes {
 public:
  explicit AnsweringHashes(const TrackerBlocklist& trackers) {
    if (trackers.index.count() > 0) {
      table_ = trackers.index.data().subspan(BlocklistIndex::headerSize, 8 * trackers.index.count());
      size_ = trackers.index.count();
      return;
    }
    own_.reserve(trackers.capped.domains.size());
    for (const std::string& name : trackers.capped.domains) {
      if (!name.empty()) own_.push_back(BlocklistIndex::hash(name));
    }
    std::sort(own_.begin(), own_.end());
    own_.erase(std::unique(own_.begin(), own_.end()), own_.end());
    size_ = own_.size();
  }
  std::size_t size() const { return size_; }
  std::uint64_t operator[](std::size_t i) const { return table_.empty() ? own_[i] : littleEndian64(&table_[8 * i]); }

 private:
  std::span<const std::uint8_t> table_;
  std::vector<std::uint64_t> own_;
  std::size_t size_ = 0;
};

// Walks the hashes in force against a proposed ascending sequence given one hash at a time: a
// hash in force that the sequence passes by is one the proposal no longer blocks.
class CoverageWalk {
 public:
  explicit CoverageWalk(const AnsweringHashes& inForce) : inForce_(inForce) {}
  void next(std::uint64_t proposed) {
    while (at_ < inForce_.size() && inForce_[at_] < proposed) {
      missing_ = true;
      ++at_;
    }
    if (at_ < inForce_.size() && inForce_[at_] == proposed) ++at_;
  }
  // After the last proposed hash.
  bool blocksLess() const { return missing_ || at_ < inForce_.size(); }

 private:
  const AnsweringHashes& inForce_;
  std::size_t at_ = 0;
  bool missing_ = false;
};

constexpr const char* trackersBlockLess = "the tracker list blocks less";

}  // namespace

std::optional<std::string> inboundBlocksWeakening(bool blockInbound, const InboundBlockList& inForce,
                                                  const InboundBlockList& proposed, Date now) {
  if (!blockInbound) return std::nullopt;
  for (const InboundBlockList::Entry& entry : inForce.entries) {
    if (!inForce.isBlocked(entry.port, entry.proto, now)) continue;
    // isBlocked holds for the first entry only, so this one is it.
    const InboundBlockList::Entry* kept = firstBlock(proposed, entry.port, entry.proto);
    const bool lastsAsLong = kept && (!kept->until || (entry.until && !(*kept->until < *entry.until)));
    if (!lastsAsLong) return "an inbound block is removed or ends sooner";
  }
  return std::nullopt;
}

std::optional<std::string> trackerListWeakening(bool blockTrackers, const TrackerBlocklist& inForce,
                                                const TrackerBlocklist& proposed) {
  if (!blockTrackers) return std::nullopt;
  const AnsweringHashes before(inForce);
  const AnsweringHashes after(proposed);
  CoverageWalk walk(before);
  for (std::size_t i = 0; i < after.size(); ++i) walk.next(after[i]);
  if (walk.blocksLess()) return std::string(trackersBlockLess);
  return std::nullopt;
}

ProposedIndexJudgement blocklistIndexWeakening(bool blockTrackers, const TrackerBlocklist& inForce, int fd,
                                               std::string_view sha256) {
  const ProposedIndexJudgement unusable{true, std::nullopt};
  const AnsweringHashes before(inForce);
  CoverageWalk walk(before);
  Sha256 digest;
  std::vector<std::uint8_t> chunk(BlocklistIndexInstaller::chunkSize);
  std::uint8_t header[BlocklistIndex::headerSize];
  std::size_t headerHave = 0;
  std::uint8_t hash[8];
  std::size_t hashHave = 0;
  std::uint64_t count = 0;
  std::uint64_t hashes = 0;
  std::optional<std::uint64_t> previous;
  bool ascending = true;
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, chunk.data(), chunk.size(), static_cast<off_t>(total));
    if (n < 0) {
      if (errno == EINTR) continue;
      return unusable;
    }
    if (n == 0) break;
    total += static_cast<std::uint64_t>(n);
    if (total > BlocklistIndexInstaller::maximumSize) return unusable;
    digest.update(std::span<const std::uint8_t>(chunk.data(), static_cast<std::size_t>(n)));
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
      if (headerHave < sizeof header) {
        header[headerHave++] = chunk[i];
        if (headerHave == sizeof header) {
          if (littleEndian32(header) != BlocklistIndex::magic ||
              littleEndian32(header + 4) != BlocklistIndex::version) {
            return unusable;
          }
          count = littleEndian32(header + 8);
        }
        continue;
      }
      hash[hashHave++] = chunk[i];
      if (hashHave < sizeof hash) continue;
      hashHave = 0;
      if (++hashes > count) return unusable;
      const std::uint64_t value = littleEndian64(hash);
      if (previous && *previous >= value) ascending = false;
      previous = value;
      walk.next(value);
    }
  }
  // The installer's own checks: the digest offered, the exact length, ascending hashes.
  if (sha256Hex(digest.finish()) != asciiLowercased(sha256)) return unusable;
  if (headerHave < sizeof header || hashHave != 0 || hashes != count || !ascending) return unusable;
  if (!blockTrackers) return {};
  // An empty index leaves the plain list in force to answer.
  if (count == 0) return {false, trackerListWeakening(true, inForce, TrackerBlocklist{{}, inForce.capped})};
  if (walk.blocksLess()) return {false, std::string(trackersBlockLess)};
  return {};
}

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

std::optional<std::string> settingsWeakening(const FilterSettings& inForce, const FilterSettings& proposed, Date now,
                                             bool updateSettled) {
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
  const bool lifted = !lockInForce(proposed.updateLockUntil, now);
  if (lockInForce(inForce.updateLockUntil, now) && !(updateSettled && lifted) &&
      (!proposed.updateLockUntil || *proposed.updateLockUntil < *inForce.updateLockUntil)) {
    return "the update lock ends sooner";
  }
  if (inForce.blockTrackers && !proposed.blockTrackers) return "tracker blocking is turned off";
  if (inForce.blockInbound && !proposed.blockInbound) return "inbound blocking is turned off";
  if (inForce.crashResponse == CrashResponse::block && proposed.crashResponse != CrashResponse::block) {
    return "connections stay open while the application is down";
  }
  if (!inForce.allowSystemPrograms && proposed.allowSystemPrograms) return "the system's own programs pass unasked";
  // Which rule wins changes with it, so a deny may lose to an allow.
  if (inForce.preferExactHost != proposed.preferExactHost) return "the order in which rules win changes";
  if (!inForce.answerPromptsFromCLI && proposed.answerPromptsFromCLI) return "corvanectl may answer prompts";
  if (!inForce.inspectorFromCLI && proposed.inspectorFromCLI) return "corvanectl may change the Inspector";
  return inspectorWeakening(inForce.inspector, proposed.inspector);
}

bool DefaultRoutePath::throughTunnel() const {
  return !hops.empty() && std::all_of(hops.begin(), hops.end(), [](const Hop& hop) { return hop.tunnel; });
}

bool DefaultRoutePath::overWifi() const {
  return std::any_of(hops.begin(), hops.end(), [](const Hop& hop) { return hop.wifi; });
}

std::optional<DefaultVerdictTightening> tighteningAfter(const std::optional<DefaultVerdictTightening>& kept,
                                                        Verdict before, Verdict applied, bool overWifi) {
  if (kept && applied == kept->set) return kept;
  if (overWifi && restrictiveness(applied) > restrictiveness(before)) return DefaultVerdictTightening{before, applied};
  return std::nullopt;
}

FilterSettings withoutOwnReturns(const FilterSettings& inForce, const FilterSettings& proposed,
                                 const OwnReturns& returns) {
  FilterSettings judged = proposed;
  if (!returns.path) return judged;
  if (inForce.killSwitchActive && !proposed.killSwitchActive && returns.path->throughTunnel() &&
      returns.tunnelIsTheKillSwitchs) {
    judged.killSwitchActive = true;
  }
  const std::optional<DefaultVerdictTightening>& tightening = returns.tightening;
  if (tightening && inForce.defaultVerdict == tightening->set && !returns.path->overWifi() &&
      restrictiveness(proposed.defaultVerdict) < restrictiveness(inForce.defaultVerdict) &&
      restrictiveness(proposed.defaultVerdict) >= restrictiveness(tightening->replaced)) {
    judged.defaultVerdict = inForce.defaultVerdict;
  }
  return judged;
}

std::optional<std::string> authorityActionWeakening(std::string_view action) {
  if (action == "create") return "the Inspector's certificate authority is created";
  if (action == "export") return "the Inspector's certificate authority is exported";
  return std::nullopt;
}

}  // namespace corvane
