#include "corvane/shared/dns/HostnameCache.hpp"
#include "corvane/shared/records/HostnameNormalization.hpp"

#include <algorithm>
#include <limits>
#include <unordered_set>
#include <utility>

namespace corvane {

namespace {

constexpr std::uint16_t classIN = 1;

struct Alias {
  std::string target;
  std::uint32_t ttl = 0;
};

struct OwnedAddress {
  std::string owner;
  std::string address;
  std::uint32_t ttl = 0;
};

// The asked name and the shortest TTL on the way from it.
struct Resolution {
  std::string asked;
  std::uint64_t chainTTL = 0;
};

// Above every 32-bit TTL: a chain that has met no alias yet.
constexpr std::uint64_t noLimit = std::uint64_t{std::numeric_limits<std::uint32_t>::max()} + 1;

std::optional<IPAddress> addressKey(std::string_view text) {
  std::optional<IPAddress> address = IPAddress::parse(text);
  if (!address) return std::nullopt;
  return address->unmapped();
}

double lifetime(std::uint32_t ttl) {
  return std::clamp(static_cast<double>(ttl), HostnameCache::shortestLifetime, HostnameCache::longestLifetime);
}

}  // namespace

HostnameCache::HostnameCache(std::int64_t globalCapacity) { global_.capacity = globalCapacity; }

std::vector<HostnameCache::Mapping> HostnameCache::mappings(const std::vector<DNSQuestion>& questions,
                                                            const std::vector<DNSRecord>& answers) {
  std::vector<OwnedAddress> addresses;
  std::unordered_map<std::string, Alias> aliases;
  // Alias owners in answer order, so that a response without questions resolves the same way
  // every time.
  std::vector<std::string> aliasOwners;
  for (const DNSRecord& record : answers) {
    if (record.recordClass != classIN) continue;
    if (record.data.kind == DNSRecordData::Kind::address) {
      addresses.push_back({normalizedDNSName(record.name), record.data.text, record.ttl});
    } else if (record.data.kind == DNSRecordData::Kind::cname) {
      std::string owner = normalizedDNSName(record.name);
      auto [it, inserted] = aliases.insert_or_assign(owner, Alias{normalizedDNSName(record.data.text), record.ttl});
      if (inserted) aliasOwners.push_back(std::move(owner));
    }
  }

  std::vector<std::string> asked;
  if (!questions.empty()) {
    asked.push_back(normalizedDNSName(questions.front().name));
  } else {
    std::unordered_set<std::string> targets;
    for (const auto& [owner, alias] : aliases) targets.insert(alias.target);
    std::unordered_set<std::string> chosen;
    for (const std::string& owner : aliasOwners) {
      if (!targets.contains(owner) && chosen.insert(owner).second) asked.push_back(owner);
    }
    for (const OwnedAddress& entry : addresses) {
      if (targets.contains(entry.owner) || aliases.contains(entry.owner)) continue;
      if (chosen.insert(entry.owner).second) asked.push_back(entry.owner);
    }
  }

  std::unordered_map<std::string, Resolution> resolved;
  for (const std::string& name : asked) {
    std::optional<std::string> q = normalizedHostname(name);
    if (!q) continue;
    std::unordered_set<std::string> visited;
    std::string current = *q;
    std::uint64_t chainTTL = noLimit;
    while (visited.insert(current).second) {
      resolved.try_emplace(current, Resolution{*q, chainTTL});
      auto alias = aliases.find(current);
      if (alias == aliases.end()) break;
      chainTTL = std::min<std::uint64_t>(chainTTL, alias->second.ttl);
      if (visited.size() >= maxChainNames) break;
      current = alias->second.target;
    }
  }

  std::vector<Mapping> out;
  for (OwnedAddress& entry : addresses) {
    auto it = resolved.find(entry.owner);
    if (it == resolved.end()) continue;
    const auto ttl = static_cast<std::uint32_t>(std::min<std::uint64_t>(entry.ttl, it->second.chainTTL));
    out.push_back(Mapping{std::move(entry.address), it->second.asked, ttl});
  }
  return out;
}

void HostnameCache::record(const DNSResponse& response, std::optional<std::string_view> app, Date now) {
  if (response.responseCode != 0) return;
  std::vector<Mapping> found = mappings(response.questions, response.answers);
  // Everything but the table work happens before the lock is taken.
  std::vector<Entry> entries;
  entries.reserve(found.size());
  for (Mapping& mapping : found) {
    std::optional<IPAddress> key = addressKey(mapping.address);
    if (!key) continue;
    const double held = lifetime(mapping.ttl);
    entries.push_back(
        Entry{*key, std::move(mapping.hostname), now + held, now + std::min(held, static_cast<double>(mapping.ttl))});
  }
  // Nothing to store must not cost a program its partition or another program its place.
  if (entries.empty()) return;

  std::lock_guard lock(mutex_);
  Partition& partition = app ? touchProgram(*app) : global_;
  for (Entry& entry : entries) {
    partition.store(Name{std::move(entry.hostname), entry.answerEnds}, entry.key, entry.expires, now, lostNames_);
  }
}

std::optional<std::string> HostnameCache::hostname(std::string_view address, std::optional<std::string_view> app,
                                                   Date now) {
  std::optional<Named> found = named(address, app, now);
  if (!found) return std::nullopt;
  return std::move(found->hostname);
}

std::optional<HostnameCache::Named> HostnameCache::named(std::string_view address, std::optional<std::string_view> app,
                                                         Date now) {
  std::optional<IPAddress> key = addressKey(address);
  if (!key) return std::nullopt;
  std::lock_guard lock(mutex_);
  std::optional<Name> name;
  if (app) {
    auto scope = scopes_.find(*app);
    if (scope != scopes_.end()) name = scope->second.lookup(*key, now, lostNames_);
  }
  if (!name) name = global_.lookup(*key, now, lostNames_);
  if (!name) return std::nullopt;
  return Named{std::move(name->hostname), name->answerEnds};
}

HostnameCache::Partition& HostnameCache::touchProgram(std::string_view app) {
  ++clock_;
  auto it = scopes_.find(app);
  if (it == scopes_.end()) {
    if (scopes_.size() >= maxPrograms) {
      auto leastRecent = std::min_element(scopes_.begin(), scopes_.end(), [](const auto& a, const auto& b) {
        return a.second.lastUsed < b.second.lastUsed;
      });
      if (leastRecent->second.fresh.count() + leastRecent->second.used.count() > 0) lostNames_.fetch_add(1);
      scopes_.erase(leastRecent);
    }
    it = scopes_.emplace(std::string(app), Partition{}).first;
    it->second.capacity = programCapacity;
  }
  it->second.lastUsed = clock_;
  return it->second;
}

void HostnameCache::Partition::store(Name name, const IPAddress& key, Date expires, Date now,
                                     std::atomic<std::uint64_t>& lost) {
  if (used.contains(key)) {
    used.set(std::move(name), key, expires);
    return;
  }
  if (fresh.contains(key)) {
    fresh.set(std::move(name), key, expires);
    return;
  }
  if (capacity <= 0) return;
  const auto full = [this] { return static_cast<std::int64_t>(fresh.count() + used.count()) >= capacity; };
  if (full()) fresh.purgeExpired(now);
  if (full()) used.purgeExpired(now);
  if (full()) {
    if (!fresh.isEmpty()) {
      fresh.evictOldest();
    } else {
      used.evictOldest();
    }
    lost.fetch_add(1, std::memory_order_release);
  }
  fresh.set(std::move(name), key, expires);
}

std::optional<HostnameCache::Name> HostnameCache::Partition::lookup(const IPAddress& key, Date now,
                                                                    std::atomic<std::uint64_t>& lost) {
  // A read name answers alone: once it expires the address is unknown here, since the two tables
  // never share an address.
  if (std::optional<Table::Entry> read = used.entry(key)) {
    if (read->expires > now) return std::move(read->value);
    used.removeValue(key);
    return std::nullopt;
  }
  std::optional<Table::Entry> entry = fresh.entry(key);
  if (!entry) return std::nullopt;
  if (entry->expires <= now) {
    fresh.removeValue(key);
    return std::nullopt;
  }
  if (capacity >= 2) {
    fresh.removeValue(key);
    const auto usedLimit = static_cast<std::size_t>(capacity / 2);
    if (used.count() >= usedLimit) used.purgeExpired(now);
    if (used.count() >= usedLimit) {
      used.evictOldest();
      lost.fetch_add(1, std::memory_order_release);
    }
    used.set(entry->value, key, entry->expires);
  }
  return std::move(entry->value);
}

}  // namespace corvane
