#include "corvane/filter/inspector/tls/LeafIdentityCache.hpp"

namespace corvane {
namespace {

// The same margin the leaf cache keeps, so an identity never outlives its leaf's entry there.
constexpr double minimumRemaining = 86400;

}  // namespace

std::optional<TLSIdentity> LeafIdentityCache::identity(const std::string& key, const Authority& authority, Date now) {
  std::lock_guard guard(lock_);
  const auto found = entries_.find(key);
  if (found == entries_.end()) return std::nullopt;
  Entry& entry = found->second;
  if (entry.authority.generation == authority.generation && entry.authority.root == authority.root &&
      entry.notAfter - now >= minimumRemaining) {
    entry.lastUsed = ++tick_;
    return entry.identity;
  }
  entries_.erase(found);
  return std::nullopt;
}

void LeafIdentityCache::insert(const std::string& key, TLSIdentity identity, Date notAfter, Authority authority) {
  std::lock_guard guard(lock_);
  if (capacity_ == 0) return;
  if (!entries_.contains(key) && entries_.size() >= capacity_) {
    auto oldest = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->second.lastUsed < oldest->second.lastUsed) oldest = it;
    }
    entries_.erase(oldest);
  }
  entries_.insert_or_assign(key, Entry{std::move(identity), notAfter, std::move(authority), ++tick_});
}

void LeafIdentityCache::removeAll() {
  std::lock_guard guard(lock_);
  entries_.clear();
}

std::size_t LeafIdentityCache::count() const {
  std::lock_guard guard(lock_);
  return entries_.size();
}

}  // namespace corvane
