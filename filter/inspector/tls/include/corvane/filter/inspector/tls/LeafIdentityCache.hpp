#pragma once
// The leaf identities (certificate and key, ready for a TLS server) the Inspector service has made
// for its relays, one per host, so a new decrypted connection skips parsing the leaf and finding
// its key in the keychain. An entry is served only while the root that signed it is the current
// one, under the same authority generation, and its leaf has a day of validity left. Bounded; the
// least recently used entry goes first.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "corvane/platform/Date.hpp"
#include "corvane/platform/X509Certificate.hpp"

namespace corvane {

class LeafIdentityCache {
 public:
  // What an entry was made under.
  struct Authority {
    // The DER of the root that signed the leaf.
    std::vector<std::uint8_t> root;
    // InspectorCA::generation when the root was read.
    std::uint64_t generation = 0;
  };

  explicit LeafIdentityCache(std::size_t capacity = 512) : capacity_(capacity) {}

  // The identity under `key` made under `authority`, with at least a day left after `now`; any
  // other entry under the key is dropped.
  std::optional<TLSIdentity> identity(const std::string& key, const Authority& authority, Date now);
  // Stores `identity`, whose leaf ends at `notAfter`, under `key`, replacing the key's entry or
  // evicting the least recently used one when a new key finds the table full.
  void insert(const std::string& key, TLSIdentity identity, Date notAfter, Authority authority);
  void removeAll();

  std::size_t count() const;
  std::size_t capacity() const { return capacity_; }

 private:
  struct Entry {
    TLSIdentity identity;
    Date notAfter;
    Authority authority;
    std::uint64_t lastUsed = 0;
  };

  mutable std::mutex lock_;
  std::unordered_map<std::string, Entry> entries_;
  std::uint64_t tick_ = 0;
  std::size_t capacity_;
};

}  // namespace corvane
