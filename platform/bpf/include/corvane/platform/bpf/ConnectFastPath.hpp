#pragma once
// The kernel fast path for decided flows: programs on a cgroup's connect() and sendmsg() hooks
// that answer, in the calling task, a flow whose program version and destination the filter has
// already judged. An allowed flow's socket gets the fast path's mark, which the filter's ruleset
// accepts before its queue; a refused one fails with EPERM; anything else goes to the queue as
// before. The kernel reports every flow it answered, so the event stream misses none.
//
// The programs stay attached only while this object (and so its process) lives: a killed filter
// leaves every new connection to the queue, which fails closed. The map holds only what
// remember() put in it; forgetAll() empties it at once (an epoch the kernel compares).
//
// Thread-safety: every member may be called from any thread. Reports are handed to their
// callback on the object's own reporting thread, one at a time.

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "corvane/platform/ExecutableVersion.hpp"

namespace corvane {

// The version of the file at `path` (links followed: /proc/PID/exe names the running program's);
// the error is a sentence.
std::expected<ExecutableVersion, std::string> executableVersionOf(const std::filesystem::path& path);

enum class FastPathVerdict : std::uint8_t { allow, deny };

// A judged flow: the program, where it goes, and the answer.
struct FastPathDecision {
  ExecutableVersion program;
  // A numeric IPv4 or IPv6 address; an IPv4-mapped IPv6 address is its IPv4 address.
  std::string address;
  std::uint16_t port = 0;
  // IPPROTO_TCP, or IPPROTO_UDP for a deny only: a datagram socket's mark is shared by every
  // thread's sends, so a datagram allow stays with the queue.
  int protocol = 0;
  FastPathVerdict verdict = FastPathVerdict::allow;

  bool operator==(const FastPathDecision&) const = default;
};

// A flow the kernel answered from the map.
struct FastPathReport {
  pid_t pid = 0;
  uid_t uid = 0;
  // The process's start in clock ticks since boot, as field 22 of /proc/PID/stat gives it: read
  // in the connecting task, so with the pid it names that process even after it has ended.
  std::uint64_t startTime = 0;
  FastPathDecision decision;
  // The process's parent as the task saw it as it connected: its pid (0 when the kernel could not
  // read it), its start in the same ticks, and the executable it ran then (device and inode, as
  // stat gives them).
  pid_t parentPID = 0;
  std::uint64_t parentStartTime = 0;
  std::uint64_t parentDevice = 0;
  std::uint64_t parentInode = 0;
  // An allowed TCP flow's socket (its cookie), which its opening names; 0 for a refusal, or when
  // the kernel had no room to follow the socket to its SYN.
  std::uint64_t socket = 0;

  bool operator==(const FastPathReport&) const = default;
};

// The connection an allowed TCP flow's socket opened, as its SYN went out: the four ends, in the
// connecting socket's direction (an IPv4-mapped address as IPv4).
struct FastPathOpening {
  std::uint64_t socket = 0;
  // AF_INET or AF_INET6; an IPv4 address in the first four bytes.
  int family = 0;
  std::array<std::uint8_t, 16> local{};
  std::array<std::uint8_t, 16> remote{};
  std::uint16_t localPort = 0;
  std::uint16_t remotePort = 0;

  bool operator==(const FastPathOpening&) const = default;
};

class ConnectFastPath {
 public:
  struct Settings {
    // The mark an allowed flow's socket gets; nonzero, and distinct from every other mark of the
    // filter's rules. Its upper 16 bits are the filter's, its lower the run's epoch: a socket
    // whose mark has the same upper bits was marked by a run of the fast path and is cleared, or
    // given this mark, like one of this run's.
    std::uint32_t allowMark = 0;
    // The cookie of the network namespace whose connections are answered (networkNamespaceCookie()
    // read there); 0 means the loading thread's. Every other namespace's pass the hooks untouched,
    // though the cgroup holds their processes too.
    std::uint64_t networkNamespace = 0;
    // A thread holding this effective group has its datagrams to the discard port and to port 53
    // left to the queue, never answered here: the application's LAN scan and its name queries,
    // which the queue passes by the sender's group.
    std::optional<std::uint32_t> queueGroup;
  };

  // Loads the programs and attaches them to the cgroup v2 folder `cgroup`: every process in it
  // and below it passes the hooks. The error is a sentence saying why the kernel, the build or
  // the process's privileges allow no fast path; the caller then keeps to the queue.
  static std::expected<std::unique_ptr<ConnectFastPath>, std::string> load(const std::filesystem::path& cgroup,
                                                                           Settings settings);
  // Whether this build holds the kernel programs at all.
  static bool built();

  ~ConnectFastPath();
  ConnectFastPath(const ConnectFastPath&) = delete;
  ConnectFastPath& operator=(const ConnectFastPath&) = delete;

  // Decisions remembered before a forgetAll() that came after `epoch()` was read are stale: a
  // caller reads the epoch before it judges a flow and passes it with the decision, so a verdict
  // judged under rules that changed meanwhile never reaches the kernel.
  std::uint64_t epoch() const;

  // Answers the flows of `decision` in the kernel for `lifetime` from now, unless the epoch moved
  // on since `judgedAt`. The error is a sentence (a malformed address, a full or failing map).
  std::expected<void, std::string> remember(const FastPathDecision& decision, std::chrono::nanoseconds lifetime,
                                            std::uint64_t judgedAt);
  // Forgets every decision; from its return on, no flow is answered by an earlier one. Call it on
  // every change that could change a verdict.
  void forgetAll();
  // Decisions held now, stale ones included until the kernel or forgetAll() clears them.
  std::size_t size() const;

  // Hands each reported flow to `report` on the reporting thread, in the order the kernel answered
  // them, until the object goes; one callback, replaced by a later call. A report comes within
  // about 50 ms (at once when many wait): the kernel does not wake the reader for each one.
  void onReport(std::function<void(const FastPathReport&)> report);
  // Hands the opening of each allowed TCP flow to `opening` on the same thread, after its report
  // (within the same pass, unless the reports' room ran out meanwhile: then there is none).
  void onOpening(std::function<void(const FastPathOpening&)> opening);
  // The reporting thread's finished passes over the kernel's reports; each pass delivers every
  // report made before it began. Once the count is two past a value read at some moment, every
  // flow the kernel answered before that moment has been handed on.
  std::uint64_t readPasses() const;

  // The cookie of the calling thread's network namespace (SO_NETNS_COOKIE); 0 when the kernel has
  // none.
  static std::uint64_t networkNamespaceCookie();

  // Where this mount namespace shows the root of the cgroup v2 hierarchy (/sys/fs/cgroup, or
  // /sys/fs/cgroup/unified beside v1 controllers), never a sub-cgroup's bind; nothing when it shows none.
  static std::optional<std::filesystem::path> cgroupMount();

  struct State;

 private:
  explicit ConnectFastPath(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace corvane
