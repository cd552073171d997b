#pragma once
// The filter's memory of which host name an address was resolved from.
//
// Names are held apart per program (keyed by the program key of the lookup's owner), with one
// global partition for answers that serve every program. Each partition keeps names nobody has
// read yet ("fresh") apart from names flows have asked for ("used", at most half the partition),
// so a burst of new answers pushes out unread names first. Entries live as long as their answer
// said, held between one minute and one hour. Callers pass the current time; nothing runs a timer.
// Thread-safe: one short lock per call, taken only around table work.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "corvane/platform/Date.hpp"
#include "corvane/shared/dns/DNSMessage.hpp"
#include "corvane/shared/records/ExpiringTable.hpp"
#include "corvane/shared/records/IPAddress.hpp"

namespace corvane {

class HostnameCache {
 public:
  // One address-to-name pair taken from a response.
  struct Mapping {
    std::string address;   // as the record gave it
    std::string hostname;  // the name the program asked for, never a CNAME target
    std::uint32_t ttl = 0;

    bool operator==(const Mapping&) const = default;
  };

  static constexpr std::int64_t filterGlobalCapacity = 4096;
  static constexpr std::int64_t programCapacity = 512;
  static constexpr std::size_t maxPrograms = 64;
  static constexpr double shortestLifetime = 60;
  static constexpr double longestLifetime = 3600;
  // Names followed along one CNAME chain, the asked name included.
  static constexpr std::size_t maxChainNames = 16;

  // `globalCapacity`: the most addresses the global partition holds (0 or less: none).
  explicit HostnameCache(std::int64_t globalCapacity);

  HostnameCache(const HostnameCache&) = delete;
  HostnameCache& operator=(const HostnameCache&) = delete;

  // The address records of the answers reachable from the asked name, each named by the asked
  // name and living no longer than the shortest TTL on the way to it. Pure.
  static std::vector<Mapping> mappings(const std::vector<DNSQuestion>& questions,
                                       const std::vector<DNSRecord>& answers);

  // Learns the names of one response (nothing unless its RCODE is 0), for the program with key
  // `app` or, without one, for every program.
  void record(const DNSResponse& response, std::optional<std::string_view> app, Date now);

  // The name the address was last resolved from: the program's own first, then the global one.
  // Never creates a program partition and never counts as that program's use.
  std::optional<std::string> hostname(std::string_view address, std::optional<std::string_view> app, Date now);

  // The same name, with the moment the answer that gave it ends: recorded plus its TTL (the
  // shortest on its chain), never past the entry's own end. Before then the cache gives this name
  // for the address unless a new answer names the address or the entry is pushed out (lostNames).
  struct Named {
    std::string hostname;
    Date answerEnds;
  };
  std::optional<Named> named(std::string_view address, std::optional<std::string_view> app, Date now);

  // How many names were pushed out before their end so far (a full partition, a program's
  // partition dropped for another's): an address may then read differently before its answer ends.
  std::uint64_t lostNames() const { return lostNames_.load(std::memory_order_acquire); }

 private:
  // Keyed by the unmapped address itself: the same identity as its canonical text, without
  // writing the text on every look-up.
  struct Name {
    std::string hostname;
    Date answerEnds;
  };
  using Table = ExpiringTable<IPAddress, Name>;

  struct Partition {
    std::int64_t capacity = 0;
    Table fresh;  // recorded, not yet read
    Table used;   // read at least once; at most capacity / 2
    std::uint64_t lastUsed = 0;

    // Each adds the live names it pushes out to `lost`.
    std::optional<Name> lookup(const IPAddress& key, Date now, std::atomic<std::uint64_t>& lost);
    void store(Name name, const IPAddress& key, Date expires, Date now, std::atomic<std::uint64_t>& lost);
  };

  struct Entry {
    IPAddress key;  // unmapped
    std::string hostname;
    Date expires;
    Date answerEnds;
  };

  struct TransparentHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  };

  Partition& touchProgram(std::string_view app);

  std::mutex mutex_;
  Partition global_;
  std::unordered_map<std::string, Partition, TransparentHash, std::equal_to<>> scopes_;
  std::uint64_t clock_ = 0;
  std::atomic<std::uint64_t> lostNames_{0};
};

}  // namespace corvane
