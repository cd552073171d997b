#pragma once
// The kernel's connection table through libnetfilter_conntrack: marks, removal, the dump with
// byte counts, and the events of connections that went away.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "corvane/platform/netfilter/NetfilterKernel.hpp"

struct nf_conntrack;
struct mnl_socket;

namespace corvane::conntrack {

// Datagrams read in one call, and the room of each: an entry's message is well under 1 KiB.
inline constexpr std::size_t datagramSlots = 64;
inline constexpr std::size_t datagramBytes = 4096;

// The original-direction tuple of a TCP or UDP entry; empty for other protocols.
std::optional<ConnectionTuple> originalTuple(const nf_conntrack* entry);

// Sets `mark` under `mask` on the entry, keeping the mark's other bits; false when it is gone.
bool mark(const ConnectionTuple& connection, std::uint32_t mark, std::uint32_t mask);
// False when the entry is gone.
bool remove(const ConnectionTuple& connection);
// The original tuple of the entry whose replies travel back along `rewritten` (a connection as its
// packets look after NAT, e.g. as a redirect's listener accepted it); none when there is no such
// entry or the table cannot be asked. NAT may have moved the source port too, so the accepted peer
// does not always name the program's socket.
std::optional<ConnectionTuple> originalOf(const ConnectionTuple& rewritten);
// Every TCP and UDP entry of both families.
std::vector<ConnectionEntry> dump();
// The entries whose mark under `mask` is `value`, chosen by the kernel (the others cost it a look
// at the mark and cost this process nothing); nothing when the kernel refuses the selection.
std::optional<std::vector<ConnectionEntry>> dump(std::uint32_t mask, std::uint32_t value);
// Looks entries up by their original tuples, with their byte counts, over sockets kept between
// lookups: opening and binding one costs more than the lookup itself, and the filter looks up
// every closed connection the fast path let through. The sockets belong to the network namespace of the threads that
// opened them, so one object serves one namespace. Thread-safe; lookups run side by side.
class EntryLookups {
 public:
  EntryLookups();
  ~EntryLookups();
  EntryLookups(const EntryLookups&) = delete;
  EntryLookups& operator=(const EntryLookups&) = delete;

  // The entry of one connection; none when it is gone or the table cannot be asked.
  std::optional<ConnectionEntry> entry(const ConnectionTuple& connection);
  // The entries of `connections` that the table has, in a few requests of many lookups each.
  std::vector<ConnectionEntry> entries(std::span<const ConnectionTuple> connections);

 private:
  // A kept socket, or a new one; back to the kept ones only once every answer on it was read.
  mnl_socket* take();
  void give(mnl_socket* socket);

  std::mutex mutex_;
  std::vector<mnl_socket*> idle_;
  std::atomic<std::uint32_t> sequence_;
};

// Turns per-connection byte counting on (it applies to connections created afterwards).
bool enableAccounting();

// A socket subscribed to the events that end connections: an entry destroyed (closed UDP, a
// timeout, a removal) and a TCP entry entering TIME_WAIT or CLOSE (closed both ways or reset),
// which conntrack itself keeps two more minutes. A filter in the kernel passes only those.
class EndEvents {
 public:
  EndEvents();
  ~EndEvents();
  EndEvents(const EndEvents&) = delete;
  EndEvents& operator=(const EndEvents&) = delete;

  bool valid() const { return socket_ != nullptr; }
  // Whether it hears conntrack's updates (closes come early), not only removals.
  bool hearsUpdates() const { return valid() && hearsUpdates_; }
  int fd() const;
  // Reads what is waiting (a bounded share) without blocking; `gone` gets every TCP or UDP
  // connection that ended, as the event gave it (destroyed set for a removal, which alone carries
  // the byte counts). `lost` runs when the socket overran and events were lost: the table must be
  // read anew. The number of datagrams read.
  std::size_t read(const std::function<void(const ConnectionEntry&)>& gone, const std::function<void()>& lost);

 private:
  mnl_socket* socket_ = nullptr;
  bool hearsUpdates_ = false;
  std::vector<char> buffer_;
};

}  // namespace corvane::conntrack
