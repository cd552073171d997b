#pragma once
// The kernel's record of who opened each TCP connection: programs on a cgroup's connect() hooks
// keep the task that called connect() under its socket, and as the SYN leaves, a sock_ops program
// keeps that task and the one sending the SYN under the connection's four ends and network
// namespace. The two are one task, except for a fast-open connect whose SYN waits for the first
// write, which another process holding the socket may make. Each task is read by the kernel in its
// own context (pid, start, user, group, the executable's version), so what it names cannot be
// changed by handing the socket on afterwards. The send hooks likewise keep the task that last sent
// a datagram from a bound UDP socket, under its port and the destination it named.
//
// Independent of the fast path: nothing here answers or changes a connection. The programs stay
// attached only while this object (and so its process) lives.
//
// Thread-safety: find() may be called from any thread.

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "corvane/platform/ConnectingTask.hpp"
#include "corvane/platform/bpf/ConnectFastPath.hpp"

namespace corvane {

class ConnectRecord {
 public:
  using Task = ConnectingTask;
  using Opening = ConnectionOpening;

  // A TCP connection's four ends as its first packet carries them, in the network namespace with
  // that cookie (ConnectFastPath::networkNamespaceCookie()): addresses in network order (IPv4 in
  // the first four bytes), ports in host order, AF_INET or AF_INET6.
  struct ConnectionEnds {
    std::uint64_t networkNamespace = 0;
    int family = 0;
    std::array<std::uint8_t, 16> local{};
    std::uint16_t localPort = 0;
    std::array<std::uint8_t, 16> remote{};
    std::uint16_t remotePort = 0;
    // The socket's uid as the queue reports it: each uid's records are kept apart, so no user's
    // connects make another's records room. None: looked for in every share.
    std::optional<uid_t> uid = 0;
  };

  // How many uids get a share of their own; the rest share one.
  static constexpr std::size_t shares = 8;
  static constexpr std::size_t roomPerShare = 4096;

  // Loads the programs and attaches them to the cgroup v2 folder `cgroup` (every socket made by a
  // process in it or below it is recorded; the caller's parent only for connects in the calling
  // thread's network namespace, whose connections the filter names). The error is a sentence saying why the kernel, the
  // build or the process's privileges allow none.
  static std::expected<std::unique_ptr<ConnectRecord>, std::string> load(const std::filesystem::path& cgroup);
  // Whether this build holds the kernel programs at all.
  static bool built();

  ~ConnectRecord();
  ConnectRecord(const ConnectRecord&) = delete;
  ConnectRecord& operator=(const ConnectRecord&) = delete;

  // The last opening on these ends, in the share of their uid: false when none is recorded (a
  // socket made outside the cgroup or the loading thread's network namespace, one with a mark, the
  // kernel's own, a record lost for room in that uid's share). A later opening on the same ends
  // replaces it. Read from the openings the kernel reported since the last call, with no call into
  // the kernel; only where a report was lost (or this opening was named already) one lookup in the
  // kernel (two for a uid's first openings). Fills `into`.
  bool find(const ConnectionEnds& ends, Opening& into) const;
  // The task that last sent a datagram from the local port of `ends` to its remote end (the local
  // address is not read: a datagram's source is chosen after the send hook), taken out of the
  // record so no later socket on that port is named by it: false when none is recorded (a socket
  // sent from before it was bound, one with a mark, a record lost for room, one sent by a task of
  // another uid than the socket's).
  bool takeDatagram(const ConnectionEnds& ends, Task& into) const;

  struct State;

 private:
  explicit ConnectRecord(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace corvane
