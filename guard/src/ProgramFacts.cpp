#include "corvane/guard/ProgramFacts.hpp"

#include <algorithm>
#include <vector>

namespace corvane {

FileKey FileKey::of(const struct ::stat& info) {
  auto nanoseconds = [](const struct ::timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  };
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::int64_t>(info.st_size), nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
}

std::size_t FileKeyHash::operator()(const FileKey& key) const noexcept {
  std::size_t h = std::hash<std::uint64_t>{}(key.inode);
  for (std::uint64_t part :
       {key.device, static_cast<std::uint64_t>(key.size), static_cast<std::uint64_t>(key.modifiedNanoseconds),
        static_cast<std::uint64_t>(key.changedNanoseconds)}) {
    h ^= std::hash<std::uint64_t>{}(part) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  }
  return h;
}

std::optional<ProgramFacts> ProgramFactsCache::find(const FileKey& key) const {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(key);
  if (found == entries_.end()) return std::nullopt;
  return found->second.facts;
}

void ProgramFactsCache::insert(const FileKey& key, ProgramFacts facts) {
  std::lock_guard lock(mutex_);
  if (entries_.size() >= capacity_ && !entries_.contains(key)) {
    // Forget the older half at once, so a full cache costs one sort per half a capacity.
    std::vector<std::uint64_t> orders;
    orders.reserve(entries_.size());
    for (const auto& [_, entry] : entries_) orders.push_back(entry.order);
    std::nth_element(orders.begin(), orders.begin() + static_cast<std::ptrdiff_t>(orders.size() / 2), orders.end());
    const std::uint64_t median = orders[orders.size() / 2];
    std::erase_if(entries_, [median](const auto& item) { return item.second.order < median; });
  }
  entries_[key] = Entry{std::move(facts), next_++};
}

void ProgramFactsCache::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

std::size_t ProgramFactsCache::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace corvane
