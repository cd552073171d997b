#pragma once
// How many redirected connections the proxy host keeps open at once: each costs the filter
// descriptors (the program's end and the relay's upstream), so a program that opens connections
// without end could otherwise starve the filter's service socket and queue. A connection beyond
// the total, or beyond its uid's share, is refused as it arrives; nothing waits for a place.
// Thread-safe: tickets may be given back from any thread.

#include <sys/resource.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace corvane {

struct RelayCaps {
  // Connections open at once, all uids together.
  std::size_t total = 0;
  // Connections open at once for one uid (connections of no known uid share one count).
  std::size_t perUID = 0;

  // Caps for a process allowed `descriptors` open files: a reserve (a quarter, at least 256) is
  // left for everything else, each connection counts two descriptors, and one uid gets half.
  static RelayCaps fromDescriptorLimit(rlim_t descriptors);
  // Caps for this process's current soft limit.
  static RelayCaps fromOwnLimit();
};

class RelayAdmission : public std::enable_shared_from_this<RelayAdmission> {
 public:
  enum class Refusal { total, perUID };
  // The place of one admitted connection, given back when the last copy is dropped.
  using Ticket = std::shared_ptr<void>;

  static std::shared_ptr<RelayAdmission> create(RelayCaps caps);

  // A place for one more connection of `uid`, or why there is none.
  std::expected<Ticket, Refusal> admit(std::optional<std::uint32_t> uid);
  // True when no connection of any uid would be admitted now.
  bool full() const;

  RelayCaps caps() const { return caps_; }
  std::size_t live() const;
  std::size_t live(std::optional<std::uint32_t> uid) const;

 private:
  struct Place {
    Place(std::weak_ptr<RelayAdmission> owner, std::optional<std::uint32_t> uid) : owner(std::move(owner)), uid(uid) {}
    ~Place();
    std::weak_ptr<RelayAdmission> owner;
    std::optional<std::uint32_t> uid;
  };

  explicit RelayAdmission(RelayCaps caps) : caps_(caps) {}
  void release(std::optional<std::uint32_t> uid);

  const RelayCaps caps_;
  mutable std::mutex mutex_;
  std::size_t total_ = 0;                                       // guarded by mutex_
  std::map<std::optional<std::uint32_t>, std::size_t> perUID_;  // guarded by mutex_
};

using RelayAdmissionPtr = std::shared_ptr<RelayAdmission>;

}  // namespace corvane
