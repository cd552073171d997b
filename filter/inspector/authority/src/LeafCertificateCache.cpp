#include "corvane/filter/inspector/authority/LeafCertificateCache.hpp"

namespace corvane {
namespace {

constexpr double minimumRemaining = 86400;

}  // namespace

std::optional<IssuedLeaf> LeafCertificateCache::leaf(const std::string& key, const std::vector<std::uint8_t>& authority,
                                                     Date now) {
  std::lock_guard guard(lock_);
  auto found = entries_.find(key);
  if (found == entries_.end()) return std::nullopt;
  Entry& entry = found->second;
  if (entry.authority == authority && entry.leaf.notAfter - now >= minimumRemaining) {
    entry.lastUsed = ++tick_;
    return entry.leaf;
  }
  entries_.erase(found);
  return std::nullopt;
}

void LeafCertificateCache::insert(const IssuedLeaf& leaf, const std::string& key,
                                  const std::vector<std::uint8_t>& authority) {
  std::lock_guard guard(lock_);
  if (!entries_.contains(key) && entries_.size() >= capacity_ && !entries_.empty()) {
    auto oldest = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->second.lastUsed < oldest->second.lastUsed) oldest = it;
    }
    entries_.erase(oldest);
  }
  entries_.insert_or_assign(key, Entry{leaf, authority, ++tick_});
}

void LeafCertificateCache::removeAll() {
  std::lock_guard guard(lock_);
  entries_.clear();
}

std::size_t LeafCertificateCache::count() const {
  std::lock_guard guard(lock_);
  return entries_.size();
}

std::uint64_t LeafCertificateCache::tick() const {
  std::lock_guard guard(lock_);
  return tick_;
}

}  // namespace corvane
