#pragma once
// The leaves the Inspector's authority has issued, one per host, so that later connections to a
// host get the very same certificate without a new signature while it has a day of validity left
// and the current root signed it. Bounded; the least recently used entry goes first.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "corvane/platform/Date.hpp"

namespace corvane {

struct IssuedLeaf {
  // The normalised host (canonicalHost), also the cache key.
  std::string host;
  std::vector<std::uint8_t> certificate;  // DER
  Date notAfter;

  bool operator==(const IssuedLeaf&) const = default;
};

class LeafCertificateCache {
 public:
  struct Entry {
    IssuedLeaf leaf;
    // The key identifier of the root that signed it.
    std::vector<std::uint8_t> authority;
    std::uint64_t lastUsed = 0;
  };

  explicit LeafCertificateCache(std::size_t capacity = 512) : capacity_(capacity) {}

  // The leaf cached under `key` when `authority` signed it and it is valid for at least a day
  // after `now`; any other entry under the key is dropped.
  std::optional<IssuedLeaf> leaf(const std::string& key, const std::vector<std::uint8_t>& authority, Date now);
  // Stores `leaf` under `key`, replacing the key's entry, or evicting the least recently used one
  // when a new key finds the table full.
  void insert(const IssuedLeaf& leaf, const std::string& key, const std::vector<std::uint8_t>& authority);
  void removeAll();

  std::size_t count() const;
  std::uint64_t tick() const;
  std::size_t capacity() const { return capacity_; }

 private:
  mutable std::mutex lock_;
  std::unordered_map<std::string, Entry> entries_;
  std::uint64_t tick_ = 0;
  std::size_t capacity_;
};

}  // namespace corvane
